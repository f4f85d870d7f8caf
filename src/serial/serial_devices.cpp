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

} // namespace thermavik::serial
