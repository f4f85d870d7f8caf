#pragma once

#include "serial/serial_devices.h"

#include <filesystem>
#include <vector>

namespace thermavik::platform {

// The serial devices the system lists. On Linux (qt_device_catalog.cpp) those of
// QSerialPortInfo, with the adapter's description, maker and serial number, each with its
// stable name from the by-id folder; a by-id link the system does not list (a
// pseudo-terminal, say) counts as a device too. The folder's links are followed only where
// a link on the way to a file a user names would be, and only to a device. On Windows
// (qt_device_catalog_win.cpp) the COM ports of the registry's SERIALCOMM key and of the system's
// device names, each described by its name in the device manager where it has one; the folder is
// not used there.
class QtDeviceCatalog : public serial::DeviceCatalog {
public:
    explicit QtDeviceCatalog(std::filesystem::path byIdFolder = "/dev/serial/by-id")
        : byIdFolder_(std::move(byIdFolder)) {}

    std::vector<serial::SerialDevice> devices() override;
    // What --boards all opens: the devices of the stable names on Linux, every COM port
    // present on Windows.
    std::vector<std::string> boardDevices();

private:
    std::filesystem::path byIdFolder_;
};

} // namespace thermavik::platform
