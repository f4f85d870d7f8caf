#pragma once

#include "os/environment.h"
#include "os/port_device.h"
#include "serial/ports_config.h"

#include <optional>
#include <string>

namespace thermavik::serial {

// What COM numbers stand for: the variable THERMAVIK_COMn, then the settings file, then the
// system's default name.
class PortMap {
public:
    // Without a file, only the variables and the defaults count.
    PortMap(PortsConfigFile* file, os::Getenv getenv) : file_(file), getenv_(std::move(getenv)) {}

    // Reads the settings file again. Nothing for a number that names no port.
    std::optional<os::PortDevice> deviceFor(int number);
    // As the file was last read.
    std::optional<os::PortDevice> lastDeviceFor(int number) const;
    // The device the settings file gives for COMn, empty when it gives none.
    std::string mappedDevice(int number) const;
    bool variableSet(int number) const;

    PortsConfigFile* file() const { return file_; }

private:
    PortsConfigFile* file_;
    os::Getenv getenv_;
};

} // namespace thermavik::serial
