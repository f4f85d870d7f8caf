#pragma once

#include <functional>
#include <string>
#include <vector>

namespace thermavik::serial {

// A serial device the system knows, with what it says about it (empty where it says nothing).
struct SerialDevice {
    std::string path; // the device node: /dev/ttyUSB0, COM3
    std::string byId; // the stable name: /dev/serial/by-id/usb-FTDI_..., empty without one
    std::string description;
    std::string manufacturer;
    std::string serialNumber;

    // The name to store for it: the stable one where there is one.
    const std::string& name() const { return byId.empty() ? path : byId; }
};

// The serial devices present now.
class DeviceCatalog {
public:
    virtual ~DeviceCatalog() = default;
    virtual std::vector<SerialDevice> devices() = 0;
};

// Resolves a device name to its node, so that a link and its target compare equal.
using NodeOf = std::function<std::string(const std::string&)>;

// The listed device a name stands for, nullptr when none does.
const SerialDevice* FindDevice(const std::vector<SerialDevice>& devices, const std::string& name,
                               const NodeOf& nodeOf);

// What Windows' device manager calls a port, without the port's own name at its end, as
// "USB-SERIAL CH340 (COM3)" gives "USB-SERIAL CH340"; a name that does not end so is kept.
std::string WithoutPortName(const std::string& friendlyName, const std::string& port);

} // namespace thermavik::serial
