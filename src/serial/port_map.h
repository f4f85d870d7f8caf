#pragma once

#include "serial/ports_config.h"

#include <map>
#include <optional>
#include <string>

namespace thermavik::serial {

enum class DeviceSource { Environment, PortsFile, Default };

struct PortDevice {
    std::string device;
    DeviceSource source = DeviceSource::Default;
};

// "THERMAVIK_COM3" for 3.
std::string PortVariable(int number);

// The device COMn opens: the one the variable THERMAVIK_COMn names when it is set (`variables`,
// by n); otherwise the one the ports file gives for n (`mapped`; not on Windows); otherwise the
// system's default. Nothing for 0 and numbers above the highest port.
std::optional<PortDevice> DeviceForPort(int number, const std::map<int, std::string>& mapped,
                                        const std::map<int, std::string>& variables);

// What COM numbers stand for, as DeviceForPort decides it, with the ports file read again at
// every look-up.
class PortMap {
public:
    // Without a file, only the variables and the defaults count. `variables` (the devices
    // of THERMAVIK_COMn, by n) must outlive the map.
    PortMap(PortsFile* file, const std::map<int, std::string>& variables)
        : file_(file), variables_(variables) {}

    // Reads the ports file again. Nothing for a number that names no port.
    std::optional<PortDevice> deviceFor(int number);
    // As the file was last read.
    std::optional<PortDevice> lastDeviceFor(int number) const;
    // The device the ports file gives for COMn, empty when it gives none.
    std::string mappedDevice(int number) const;
    bool variableSet(int number) const {
        const auto it = variables_.find(number);
        return it != variables_.end() && !it->second.empty();
    }

    PortsFile* file() const { return file_; }

private:
    PortsFile* file_;
    const std::map<int, std::string>& variables_;
};

} // namespace thermavik::serial
