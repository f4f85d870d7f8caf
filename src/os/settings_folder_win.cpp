#include "os/settings_folder.h"

#include <filesystem>

namespace thermavik::os {

std::string DefaultSettingsFolder(const Getenv& getenv) {
    const char* appData = getenv ? getenv("APPDATA") : nullptr;
    if (appData == nullptr || !std::filesystem::path(appData).is_absolute()) {
        return {};
    }
    std::string folder = appData;
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return folder + "Thermavik";
}

} // namespace thermavik::os
