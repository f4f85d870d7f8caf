#include "platform/port/qt_device_catalog.h"

#include "os/port_device.h"
#include "os/shared_folder.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <unistd.h>

namespace thermavik::platform {

namespace {

// Whether a link in the folder may be followed: as the links on the way to a file a user
// names, never one that another user put in a folder others may write to.
bool MayFollow(const std::filesystem::path& link) {
    std::string name;
    std::error_code failure;
    const int folder = os::OpenFileFolder(link, name, failure);
    if (folder < 0) {
        return false;
    }
    ::close(folder);
    return true;
}

// The stable names in the folder, as paths, in the order of their names: the folder is
// opened once with its way checked, and listed through what was opened.
std::vector<std::string> StableNames(const std::filesystem::path& folder) {
    std::error_code failure;
    const int fd = os::OpenFolder(folder, failure);
    if (fd < 0) {
        return {}; // no adapter plugged in: no folder
    }
    std::vector<std::string> names = os::FolderNames(fd, failure);
    ::close(fd);
    std::vector<std::string> links;
    for (const std::string& name : names) {
        const std::string link = (folder / name).string();
        if (MayFollow(link)) {
            links.push_back(link);
        }
    }
    std::sort(links.begin(), links.end());
    return links;
}

} // namespace

std::vector<serial::SerialDevice> QtDeviceCatalog::devices() {
    std::vector<serial::SerialDevice> found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        found.push_back({info.systemLocation().toStdString(),
                         {},
                         info.description().toStdString(),
                         info.manufacturer().toStdString(),
                         info.serialNumber().toStdString()});
    }
    for (const std::string& link : StableNames(byIdFolder_)) {
        const std::string node = os::DeviceNode(link);
        if (node == link || !os::DevicePresent(node)) {
            continue; // no link, or one to nothing or to no device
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
