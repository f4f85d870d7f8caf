#include "os/port_device.h"

#include <sys/stat.h>

namespace thermavik::os {

namespace {
bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

std::string PortNameInFiles(std::string name) {
    return name;
}

bool PortsFileSupported() {
    return true;
}

std::string DefaultDevice(int number) {
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string DeviceNode(const std::string& device) {
    std::error_code ec;
    const std::filesystem::path node = std::filesystem::canonical(device, ec);
    return ec ? device : node.string();
}

bool DevicePresent(const std::string& device) {
    struct stat st {};
    return ::stat(device.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

std::filesystem::path PortsConfigPath(const Getenv& getenv) {
    // The XDG rule: a relative XDG_CONFIG_HOME is to be ignored.
    if (const char* config = getenv("XDG_CONFIG_HOME");
        Set(config) && std::filesystem::path(config).is_absolute()) {
        return std::filesystem::path(config) / "thermavik" / "ports.conf";
    }
    if (const char* home = getenv("HOME"); Set(home)) {
        return std::filesystem::path(home) / ".config" / "thermavik" / "ports.conf";
    }
    return {};
}

} // namespace thermavik::os
