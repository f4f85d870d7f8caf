#pragma once

#include "app/monitor_observer.h"
#include "core/desktop.h"
#include "core/monitor.h"
#include "core/toolkit.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace thermavik::app {

// Counts what the monitor asked of the desktop, passing each request on.
class CountingDesktop : public core::Desktop {
public:
    explicit CountingDesktop(core::Desktop& inner) : inner_(inner) {}
    void MessageBox(const std::string& message, const std::string& title,
                    const std::string& reason) override {
        ++messageBoxes;
        inner_.MessageBox(message, title, reason);
    }
    void Beep() override {
        ++beeps;
        inner_.Beep();
    }
    void OpenUrl(const std::string& address) override {
        ++urlsOpened;
        inner_.OpenUrl(address);
    }
    long beeps = 0;
    long messageBoxes = 0;
    long urlsOpened = 0;

private:
    core::Desktop& inner_;
};

// The monitor put together: the state, the window's controls bound to their handlers, and
// a hook run after every handler (the view follows the models there).
class MonitorApp {
public:
    MonitorApp(core::MainWindow& window, core::CommPort& port, core::Desktop& desktop,
               std::filesystem::path settingsFile = core::kSettingsFileName);
    MonitorApp(const MonitorApp&) = delete;
    MonitorApp& operator=(const MonitorApp&) = delete;

    // The window's Load.
    void load();

    std::function<void()> afterEvent;
    // Told after every handler, after afterEvent, in the order added. Not owned.
    void observe(MonitorObserver& observer) { observers_.push_back(&observer); }
    void unobserve(MonitorObserver& observer) { std::erase(observers_, &observer); }

    // New limits at run time: the limit texts as the start-up writes them and, once a reading
    // was judged, the chart, the limit labels and the alarms judged again against them.
    void setLimits(const core::Limits& limits);

    CountingDesktop desktop;
    core::Monitor monitor;

private:
    std::function<void()> handler(MonitorEvent event, std::function<void(core::Monitor&)> body);
    void eventDone(MonitorEvent event);
    void openMakerAddress();

    std::vector<MonitorObserver*> observers_;
};

} // namespace thermavik::app
