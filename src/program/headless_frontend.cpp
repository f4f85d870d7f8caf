#include "program/frontend.h"

#include "os/terminal.h"
#include "outputs/terminal_desktop.h"
#include "platform/timers/qt_timer_driver.h"

#include <QCoreApplication>
#include <functional>

namespace thermavik::program {

namespace {

// The same handlers, timers, supervision and models on the Qt core event loop, with no window
// system loaded; the bell rings on the terminal when stderr is one.
class HeadlessFrontend : public Frontend {
public:
    explicit HeadlessFrontend(const char* program)
        : argv_{const_cast<char*>(program), nullptr}, application_(argc_, argv_),
          desktop_(os::StderrIsTerminal() ? std::function(os::RingTerminalBell)
                                          : std::function<void()>()) {
        QCoreApplication::setApplicationName("thermavik");
    }

    QCoreApplication& application() override { return application_; }
    ui::Desktop& desktop() override { return desktop_; }
    void attach(const Parts& parts) override {
        timers_ = std::make_unique<platform::TimerDriver>(parts.window);
    }
    void detach() override { timers_.reset(); }
    void follow() override { timers_->sync(); }
    platform::TimerDriver& timers() override { return *timers_; }

private:
    int argc_ = 1;
    char* argv_[2];
    QCoreApplication application_;
    outputs::TerminalDesktop desktop_;
    std::unique_ptr<platform::TimerDriver> timers_;
};

} // namespace

std::unique_ptr<Frontend> MakeHeadlessFrontend(const Options&, const char* program) {
    return std::make_unique<HeadlessFrontend>(program);
}

} // namespace thermavik::program
