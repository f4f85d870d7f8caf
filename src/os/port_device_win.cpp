#include "os/port_device.h"

#include <windows.h>

namespace thermavik::os {

namespace {
bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}
} // namespace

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

} // namespace thermavik::os
