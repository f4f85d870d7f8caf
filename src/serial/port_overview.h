#pragma once

#include "core/translate.h"
#include "os/port_device.h"
#include "serial/port_map.h"
#include "serial/serial_devices.h"

#include <functional>
#include <string>
#include <vector>

namespace thermavik::serial {

// How presence, links and permissions are found; passed in, so tests give their own.
struct DeviceProbe {
    std::function<bool(const std::string&)> present;
    NodeOf nodeOf;
    // Why this user cannot open a present device, empty when it can; none: nothing is asked.
    std::function<std::string(const std::string&)> denial = {};
    // Who holds a present device, or its stale lock file: "held by 1234 (minicom)", "stale
    // lock /run/lock/LCK..ttyUSB0"; empty when neither. None: nothing is asked.
    std::function<std::string(const std::string&)> lock = {};
};

// What one COM number stands for now.
struct PortView {
    int number = 0;
    PortDevice device;
    bool present = false;
    const SerialDevice* known = nullptr; // the listed device it opens, if it is listed
    std::string denial = {};             // why this user cannot open it, when it is present
    std::string lock = {};               // who holds it, or its stale lock, when it is present
};

PortView ViewPort(int number, const PortDevice& device, const std::vector<SerialDevice>& devices,
                  const DeviceProbe& probe);

// The tooltip of a row of the port list: the device, where it comes from, and whether it
// is present, with what the system knows about it and what keeps this user from opening it; in
// the user's language.
std::string PortTooltip(const PortView& port, const core::Translate& translate = core::English);

// What --list-ports prints: one line a device, then one line a COM number, each with its
// control characters written out (a device's description is the device's to choose).
std::string ListPortsText(const std::vector<SerialDevice>& devices,
                          const std::vector<PortView>& ports);

// The same for the detected devices and COM1 to COM`rows` as they are mapped now.
std::string ListPorts(PortMap& map, DeviceCatalog& catalog, const DeviceProbe& probe, int rows);

struct DeviceChoice {
    std::string label;
    std::string device; // the name stored for it
    bool current = false;
};

// The context menu of the port list for the COM number it shows.
struct PortMenuModel {
    int number = 0;
    std::string useTitle; // "Use a device for COM3…"
    std::vector<DeviceChoice> choices;
    bool mapped = false; // the ports file gives a device for it
};

PortMenuModel MakePortMenu(int number, const std::string& mapped,
                           const std::vector<SerialDevice>& devices, const NodeOf& nodeOf,
                           const core::Translate& translate = core::English);

// The COM number a port text such as "COM3" shows, 0 unless it is one of the list's rows.
int ShownPortNumber(const std::string& text, int rows);

} // namespace thermavik::serial
