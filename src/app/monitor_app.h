#pragma once

#include "core/monitor.h"
#include "ui/desktop.h"
#include "ui/toolkit.h"

#include <filesystem>
#include <functional>
#include <string>

namespace thermavik::app {

// Counts what the monitor asked of the desktop, passing each request on.
class CountingDesktop : public ui::Desktop {
public:
    explicit CountingDesktop(ui::Desktop& inner) : inner_(inner) {}
    void MessageBox(const std::string& message, const std::string& title) override {
        ++messageBoxes;
        inner_.MessageBox(message, title);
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
    ui::Desktop& inner_;
};

// The monitor put together: the state, the window's controls bound to their handlers, and
// a hook run after every handler (the view follows the models there).
class MonitorApp {
public:
    MonitorApp(ui::MainWindow& window, serial::CommPort& port, ui::Desktop& desktop,
               std::filesystem::path settingsFile = "ComRs");
    MonitorApp(const MonitorApp&) = delete;
    MonitorApp& operator=(const MonitorApp&) = delete;

    // The window's Load.
    void load();

    std::function<void()> afterEvent;

    CountingDesktop desktop;
    core::Monitor monitor;

private:
    std::function<void()> handler(std::function<void(core::Monitor&)> body);
    void openMakerAddress();
};

// The whole displayed state as one JSON object: controls, state fields, port and event counts.
// It is valid UTF-8 whatever the texts hold.
std::string StateJson(const MonitorApp& app);
// The same into `out`, which is emptied first and keeps its capacity.
void WriteStateJson(const MonitorApp& app, std::string& out);

} // namespace thermavik::app
