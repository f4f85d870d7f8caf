#include "serial/serial_devices.h"

namespace thermavik::serial {

const SerialDevice* FindDevice(const std::vector<SerialDevice>& devices, const std::string& name,
                               const NodeOf& nodeOf) {
    for (const SerialDevice& d : devices) {
        if (d.path == name || (!d.byId.empty() && d.byId == name)) {
            return &d;
        }
    }
    const std::string node = nodeOf(name);
    for (const SerialDevice& d : devices) {
        if (nodeOf(d.path) == node) {
            return &d;
        }
    }
    return nullptr;
}

std::string WithoutPortName(const std::string& friendlyName, const std::string& port) {
    const std::string suffix = " (" + port + ")";
    if (friendlyName.size() > suffix.size() &&
        friendlyName.compare(friendlyName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return friendlyName.substr(0, friendlyName.size() - suffix.size());
    }
    return friendlyName;
}

} // namespace thermavik::serial
