#include "app/monitor_app.h"

#include "core/startup.h"
#include "serial/port_selection.h"
#include "serial/receiver.h"
#include "ui/supervision.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace thermavik::app {

MonitorApp::MonitorApp(ui::MainWindow& window, serial::CommPort& port, ui::Desktop& inner,
                       std::filesystem::path settingsFile)
    : desktop(inner), monitor(window, port, desktop, std::move(settingsFile)) {
    port.OnComm = handler(serial::OnCommReceived);
    window.Timer1ms.onTimer = handler(serial::FlushTick);
    window.Timer1.onTimer = handler(ui::SupervisionTick);
    window.comdk.onClick = handler(serial::OnPortPicked);
    auto openAddress = handler([this](core::Monitor&) { openMakerAddress(); });
    window.korvellogo.onClick = openAddress;
    window.Label6[0].onClick = openAddress;
    window.Label6[1].onClick = openAddress;
    window.Label7.onClick = openAddress;
    window.jdqkz.onClick = [] {}; // the relay button does nothing
}

void MonitorApp::load() {
    core::Startup(monitor);
    if (afterEvent) {
        afterEvent();
    }
}

std::function<void()> MonitorApp::handler(std::function<void(core::Monitor&)> body) {
    return [this, body = std::move(body)] {
        body(monitor);
        if (afterEvent) {
            afterEvent();
        }
    };
}

void MonitorApp::openMakerAddress() {
    desktop.OpenUrl(monitor.window.maker().webAddress);
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& content) {
    std::string temp = path.string() + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    (void)::fchmod(fd, 0644);
    bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace thermavik::app
