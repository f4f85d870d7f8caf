#pragma once

#include "os/environment.h"

#include <string>
#include <vector>

namespace thermavik::os {

// Whether the window system has somewhere to show a window. Where windows go to an X or
// Wayland server, one must be named (DISPLAY, WAYLAND_DISPLAY, -display), or a platform of the
// toolkit's chosen (QT_QPA_PLATFORM, -platform: offscreen needs no server). Windows and macOS
// always have their own desktop.
bool DisplayNamed(const Getenv& getenv, const std::vector<std::string>& toolkitArguments);

} // namespace thermavik::os
