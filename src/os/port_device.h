#pragma once

#include "os/environment.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace thermavik::os {

// The highest COM number a port accepts.
constexpr int kHighestComPort = 255;

enum class DeviceSource { Environment, MappingFile, Default };

struct PortDevice {
    std::string device;
    DeviceSource source = DeviceSource::Default;
};

// Whether COM numbers can stand for other devices through the per-user mapping file. On
// Windows COMn is always the system's own COMn.
bool PortMappingSupported();

// "THERMAVIK_COM3" for 3.
std::string PortVariable(int number);

// What COMn is without a variable or a mapping: /dev/ttyS(n-1), COMn on Windows.
std::string DefaultDevice(int number);

// The device COMn opens: the variable THERMAVIK_COMn when it is set; otherwise the device
// the mapping file gives for n (not on Windows); otherwise the default. Nothing for 0 and
// numbers above the highest port.
std::optional<PortDevice> DeviceForPort(int number, const std::map<int, std::string>& mapped,
                                        const Getenv& getenv);

// The device node a name stands for, with every link resolved, so that two names of one
// device give one node. The name itself when it cannot be resolved, and on Windows.
std::string DeviceNode(const std::string& device);

// Whether the device is there: a device file (a link must lead to one), or on Windows a
// COM port the system knows.
bool DevicePresent(const std::string& device);

// Where the per-user mapping file lives: $XDG_CONFIG_HOME/thermavik/ports.conf, else
// ~/.config/thermavik/ports.conf (%APPDATA%\thermavik\ports.conf on Windows). Empty when
// the environment names no such folder.
std::filesystem::path PortsConfigPath(const Getenv& getenv);

} // namespace thermavik::os
