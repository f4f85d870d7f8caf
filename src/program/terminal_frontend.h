#pragma once

#include "os/terminal.h"
#include "outputs/terminal_desktop.h"
#include "platform/timers/qt_timer_driver.h"
#include "program/frontend.h"

#include <functional>
#include <memory>

namespace thermavik::program {

// A front end without the monitor's window: the handlers, timers, supervision and models on
// the event loop of the application a subclass makes; boxes go to stderr and the bell rings
// on the terminal when stderr is one.
class TerminalFrontend : public Frontend {
public:
    TerminalFrontend()
        : desktop_(os::StderrIsTerminal() ? std::function(os::RingTerminalBell)
                                          : std::function<void()>()) {}

    core::Desktop& desktop() override { return desktop_; }
    void attach(const Parts& parts) override {
        timers_ = std::make_unique<platform::TimerDriver>(parts.window);
    }
    void detach() override { timers_.reset(); }
    void follow() override { timers_->sync(); }
    platform::TimerDriver& timers() override { return *timers_; }

private:
    outputs::TerminalDesktop desktop_;
    std::unique_ptr<platform::TimerDriver> timers_;
};

} // namespace thermavik::program
