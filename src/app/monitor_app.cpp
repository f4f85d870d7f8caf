#include "app/monitor_app.h"

#include "core/startup.h"
#include "core/text_value.h"
#include "serial/port_selection.h"
#include "serial/receiver.h"
#include "telemetry/temperature.h"
#include "ui/supervision.h"
#include "ui/trend_chart.h"

#include <utility>

namespace thermavik::app {

MonitorApp::MonitorApp(core::MainWindow& window, core::CommPort& port, core::Desktop& inner,
                       std::filesystem::path settingsFile)
    : desktop(inner), monitor(window, port, desktop, std::move(settingsFile)) {
    port.OnComm = handler(MonitorEvent::Receive, serial::OnCommReceived);
    window.Timer1ms.onTimer = handler(MonitorEvent::Flush, serial::FlushTick);
    window.Timer1.onTimer = handler(MonitorEvent::Supervision, ui::SupervisionTick);
    window.comdk.onClick = handler(MonitorEvent::PortPicked, serial::OnPortPicked);
    auto openAddress = handler(MonitorEvent::Click, [this](core::Monitor&) { openMakerAddress(); });
    window.korvellogo.onClick = openAddress;
    window.Label6[0].onClick = openAddress;
    window.Label6[1].onClick = openAddress;
    window.Label7.onClick = openAddress;
    window.jdqkz.onClick = [] {}; // the relay button does nothing
}

void MonitorApp::load() {
    core::Startup(monitor);
    eventDone(MonitorEvent::Load);
}

std::function<void()> MonitorApp::handler(MonitorEvent event,
                                          std::function<void(core::Monitor&)> body) {
    return [this, event, body = std::move(body)] {
        body(monitor);
        eventDone(event);
    };
}

void MonitorApp::eventDone(MonitorEvent event) {
    if (afterEvent) {
        afterEvent();
    }
    for (MonitorObserver* o : observers_) {
        o->afterEvent(monitor, event);
    }
}

void MonitorApp::setLimits(const core::Limits& limits) {
    core::Monitor& m = monitor;
    m.limits = limits;
    m.state.UpperLimitText = core::ShortestText(limits.upper);
    m.state.LowerLimitText = core::ShortestText(limits.lower);
    if (!m.window.LabSJ[5].caption().empty()) {
        telemetry::EvaluateLimits(m);
        ui::DrawTrend(m);
    }
    eventDone(MonitorEvent::LimitsChanged);
}

void MonitorApp::openMakerAddress() {
    desktop.OpenUrl(monitor.window.maker().webAddress);
}

} // namespace thermavik::app
