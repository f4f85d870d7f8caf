#pragma once

#include "os/environment.h"

#include <filesystem>
#include <string>
#include <string_view>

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

// Whether Windows takes a file of this name, in any folder and with any extension, for one of
// its devices: CON, PRN, AUX, NUL, COM0 to COM9 or LPT0 to LPT9, in any case, whatever follows
// a first dot or blanks after it ("com3.csv" is COM3, "COM10.csv" a file).
bool WindowsDeviceName(std::string_view name);

// `name` as a file of a port may be called on this system: on Windows a name that would be a
// device gets a "_" after it ("COM3" gives "COM3_"); elsewhere, and any other name, as it is.
std::string PortNameInFiles(std::string name);

// Where the per-user ports file lives: $XDG_CONFIG_HOME/thermavik/ports.conf, else
// ~/.config/thermavik/ports.conf (%APPDATA%\thermavik\ports.conf on Windows). Empty when
// the environment names no such folder.
std::filesystem::path PortsConfigPath(const Getenv& getenv);

} // namespace thermavik::os
