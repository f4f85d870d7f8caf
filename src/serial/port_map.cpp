#include "serial/port_map.h"

#include "os/port_device.h"

namespace thermavik::serial {

std::string PortVariable(int number) {
    return "THERMAVIK_COM" + std::to_string(number);
}

std::optional<PortDevice> DeviceForPort(int number, const std::map<int, std::string>& mapped,
                                        const std::map<int, std::string>& variables) {
    if (number < 1 || number > os::kHighestComPort) {
        return std::nullopt;
    }
    if (const auto it = variables.find(number); it != variables.end() && !it->second.empty()) {
        return PortDevice{it->second, DeviceSource::Environment};
    }
    if (os::PortsFileSupported()) {
        if (const auto it = mapped.find(number); it != mapped.end() && !it->second.empty()) {
            return PortDevice{it->second, DeviceSource::PortsFile};
        }
    }
    return PortDevice{os::DefaultDevice(number), DeviceSource::Default};
}

std::optional<PortDevice> PortMap::deviceFor(int number) {
    if (file_ != nullptr) {
        file_->load();
    }
    return lastDeviceFor(number);
}

std::optional<PortDevice> PortMap::lastDeviceFor(int number) const {
    static const std::map<int, std::string> kNone;
    return DeviceForPort(number, file_ != nullptr ? file_->config().devices : kNone, variables_);
}

std::string PortMap::mappedDevice(int number) const {
    if (file_ == nullptr) {
        return {};
    }
    const auto& devices = file_->config().devices;
    const auto it = devices.find(number);
    return it == devices.end() ? std::string() : it->second;
}

} // namespace thermavik::serial
