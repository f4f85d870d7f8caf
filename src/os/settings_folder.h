#pragma once

#include "os/environment.h"

#include <string>

namespace thermavik::os {

// The folder of ComRs when no --settings-dir is given. Empty on Linux: the working folder, as
// the monitor has always kept it. On Windows the user's roaming application data,
// %APPDATA%\Thermavik, so that a shortcut for every user of a machine needs no path of its
// own (its start folder is Program Files, where a user cannot write); empty there too when
// APPDATA names no absolute folder.
std::string DefaultSettingsFolder(const Getenv& getenv);

} // namespace thermavik::os
