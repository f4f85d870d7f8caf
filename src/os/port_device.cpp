#include "os/port_device.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace thermavik::os {

namespace {
bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

bool WindowsDeviceName(std::string_view name) {
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    std::string upper(name);
    for (char& c : upper) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
        return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '0' && upper[3] <= '9';
}

#ifdef _WIN32

std::string PortNameInFiles(std::string name) {
    return WindowsDeviceName(name) ? name + "_" : name;
}

bool PortsFileSupported() {
    return false;
}

std::string DefaultDevice(int number) {
    return "COM" + std::to_string(number);
}

std::string DeviceNode(const std::string& device) {
    return device;
}

// A port the system names is there. Wine names no port made by a link in dosdevices (it
// answers "not found") though it opens it, so for a name the system does not know the open
// is the judge: one that opens, or that another program holds, is there. The handle is let
// go at once.
bool DevicePresent(const std::string& device) {
    char target[512];
    if (::QueryDosDeviceA(device.c_str(), target, sizeof target) != 0) {
        return true;
    }
    const std::string path = device.rfind("\\\\", 0) == 0 ? device : "\\\\.\\" + device;
    const HANDLE port = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        ::CloseHandle(port);
        return true;
    }
    const DWORD code = ::GetLastError();
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

std::filesystem::path PortsConfigPath(const Getenv& getenv) {
    const char* appData = getenv("APPDATA");
    return Set(appData) ? std::filesystem::path(appData) / "thermavik" / "ports.conf"
                        : std::filesystem::path();
}

#else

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

#endif

} // namespace thermavik::os
