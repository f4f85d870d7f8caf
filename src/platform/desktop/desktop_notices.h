#pragma once

#include "outputs/notices.h"

#include <memory>
#include <string>

namespace thermavik::platform {

// Shows the monitor's notices on the desktop: on Linux through the freedesktop notification
// service on the session bus, on Windows as a balloon of the system tray. One class, the
// build picks its file. Where there is no such service, that is said once on stderr and
// nothing is shown.
class DesktopNotices {
public:
    DesktopNotices();
    ~DesktopNotices();
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    void show(const outputs::Notice& notice);

private:
    struct Service;
    std::unique_ptr<Service> service_; // none where the desktop has none
};

// The line said when the desktop shows no notices, with the reason.
inline std::string NoServiceLine(const std::string& reason) {
    return "no desktop notification service (" + reason + "); --notify shows nothing";
}

} // namespace thermavik::platform
