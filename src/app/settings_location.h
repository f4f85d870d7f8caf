#pragma once

#include <filesystem>
#include <string>

namespace thermavik::app {

// The file "ComRs": in the working folder, or in `settingsDir` when one is given, which is made
// (with its parents) when missing. A folder that cannot be made is said on stderr, and the path
// is returned all the same: the monitor then starts as it does without the file.
std::filesystem::path SettingsFile(const std::string& settingsDir);

} // namespace thermavik::app
