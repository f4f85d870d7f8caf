#include "serial/port_map.h"

namespace thermavik::serial {

std::optional<os::PortDevice> PortMap::deviceFor(int number) {
    if (file_ != nullptr) {
        file_->load();
    }
    return lastDeviceFor(number);
}

std::optional<os::PortDevice> PortMap::lastDeviceFor(int number) const {
    static const std::map<int, std::string> kNone;
    return os::DeviceForPort(number, file_ != nullptr ? file_->config().devices : kNone, getenv_);
}

std::string PortMap::mappedDevice(int number) const {
    if (file_ == nullptr) {
        return {};
    }
    const auto& devices = file_->config().devices;
    const auto it = devices.find(number);
    return it == devices.end() ? std::string() : it->second;
}

bool PortMap::variableSet(int number) const {
    const char* value = getenv_(os::PortVariable(number).c_str());
    return value != nullptr && *value != '\0';
}

} // namespace thermavik::serial
