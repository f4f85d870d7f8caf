#include "os/settings_folder.h"

namespace thermavik::os {

std::string DefaultSettingsFolder(const Getenv&) {
    return {};
}

} // namespace thermavik::os
