#include "platform/port/qt_device_catalog.h"

#include "os/port_device.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace thermavik::platform {

std::vector<serial::SerialDevice> QtDeviceCatalog::devices() {
    std::vector<serial::SerialDevice> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        found.push_back({info.systemLocation().toStdString(),
                         {},
                         info.description().toStdString(),
                         info.manufacturer().toStdString(),
                         info.serialNumber().toStdString()});
    }
    std::vector<std::string> links;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(byIdFolder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        links.push_back(it->path().string());
    }
    std::sort(links.begin(), links.end());
    for (const std::string& link : links) {
        const std::string node = os::DeviceNode(link);
        if (node == link || !os::DevicePresent(node)) {
            continue; // no link, or one to nothing
        }
        const auto same = std::find_if(found.begin(), found.end(), [&](const auto& d) {
            return os::DeviceNode(d.path) == node;
        });
        if (same == found.end()) {
            found.push_back({node, link, {}, {}, {}});
        } else if (same->byId.empty()) {
            same->byId = link;
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

std::vector<std::string> QtDeviceCatalog::boardDevices() {
    std::vector<std::string> stable;
    for (const serial::SerialDevice& d : devices()) {
        if (!d.byId.empty()) {
            stable.push_back(d.byId);
        }
    }
    return stable;
}

} // namespace thermavik::platform
