#pragma once

#include <filesystem>
#include <system_error>

namespace thermavik::os {

// Whether the way to a folder a user names may be taken, by the rules of OpenFolder (no other
// user's link followed on it): the reason when it may not. Windows has no such links to check.
std::error_code CheckNamedFolder(const std::filesystem::path& folder);

} // namespace thermavik::os
