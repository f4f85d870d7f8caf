#pragma once

#include "app/monitor_observer.h"
#include "core/monitor.h"
#include "ui/desktop.h"
#include "ui/toolkit.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
    // Told after every handler, after afterEvent, in the order added. Not owned.
    void observe(MonitorObserver& observer) { observers_.push_back(&observer); }

    CountingDesktop desktop;
    core::Monitor monitor;

private:
    std::function<void()> handler(MonitorEvent event, std::function<void(core::Monitor&)> body);
    void eventDone(MonitorEvent event);
    void openMakerAddress();

    std::vector<MonitorObserver*> observers_;
};

// The whole displayed state as one JSON object: controls, state fields, port and event counts.
// It is valid UTF-8 whatever the texts hold.
std::string StateJson(const MonitorApp& app);

// Writes the state as StateJson gives it again and again into buffers that keep their
// capacity. The chart's primitives that are as they were in the last write, most of the grid
// at every chunk, have their text copied from that write rather than written again.
class StateJsonWriter {
public:
    // Valid until the next call, as is previous().
    const std::string& write(const MonitorApp& app);
    // What the call before the last one gave (empty before two calls).
    const std::string& previous() const { return previous_; }

    // The chart's primitives, "[op,op,...]", and where their texts are in the output: where
    // each begins, and where the last one ends.
    struct OpsText {
        std::vector<ui::DrawOp> ops;
        std::vector<std::uint32_t> begins;
        std::uint32_t end = 0;
    };

    // Where each control's text is in the output, and what it showed.
    struct ControlsText {
        struct Kept {
            const ui::Control* control;
            unsigned revision;
            std::string caption; // of a frame or a button
            std::uint32_t begin, end;
        };
        std::vector<Kept> kept;
    };

private:
    std::string out_, previous_;
    OpsText last_, next_; // of previous_ and out_
    ControlsText lastControls_, nextControls_;
};

} // namespace thermavik::app
