#include "os/display.h"

#include <algorithm>

namespace thermavik::os {

bool DisplayNamed(const Getenv& getenv, const std::vector<std::string>& toolkitArguments) {
#ifdef __APPLE__
    (void)getenv, (void)toolkitArguments;
    return true; // the system's own desktop, as on Windows
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = getenv ? getenv(name) : nullptr;
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return std::any_of(toolkitArguments.begin(), toolkitArguments.end(),
                       [](const std::string& a) { return a == "-platform" || a == "-display"; });
#endif
}

} // namespace thermavik::os
