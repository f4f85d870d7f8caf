#include "app/monitor_app.h"

#include "core/startup.h"
#include "serial/port_selection.h"
#include "serial/receiver.h"
#include "ui/supervision.h"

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

} // namespace thermavik::app
