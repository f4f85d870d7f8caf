#pragma once

#include "os/environment.h"

#include <filesystem>
#include <string>

namespace thermavik::os {

// The highest COM number a port accepts.
constexpr int kHighestComPort = 255;

// Whether COM numbers can stand for other devices through the per-user ports file. On
// Windows COMn is always the system's own COMn.
bool PortsFileSupported();

// What COMn is without a variable or the ports file: /dev/ttyS(n-1), COMn on Windows.
std::string DefaultDevice(int number);

// The device node a name stands for, with every link resolved, so that two names of one
// device give one node. The name itself when it cannot be resolved, and on Windows.
std::string DeviceNode(const std::string& device);

// Whether the device is there: a device file (a link must lead to one), or on Windows a
// COM port the system names or that opens (or another program holds).
bool DevicePresent(const std::string& device);

// Where the per-user ports file lives: $XDG_CONFIG_HOME/thermavik/ports.conf, else
// ~/.config/thermavik/ports.conf (%APPDATA%\thermavik\ports.conf on Windows). Empty when
// the environment names no such folder.
std::filesystem::path PortsConfigPath(const Getenv& getenv);

} // namespace thermavik::os
