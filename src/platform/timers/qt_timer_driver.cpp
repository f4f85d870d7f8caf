/*
 * Makes a QTimer for each timer control of the window and passes its timeout to the runner under
 * its index.
 */
#include "platform/timers/qt_timer_driver.h"

#include <QString>

namespace thermavik::platform {

namespace {
std::vector<QTimer*> MakeTimers(const core::MainWindow& window, QObject* parent) {
    std::vector<QTimer*> timers;
    // The order of controls() fixes the index that tick, start and stop share.
    for (core::Control* c : window.controls()) {
        if (c->kind() == core::ControlKind::Timer) {
            timers.push_back(new QTimer(parent));
            timers.back()->setObjectName(QString::fromStdString(c->name()));
        }
    }
    return timers;
}
} // namespace

TimerDriver::TimerDriver(core::MainWindow& window)
    : timers_(MakeTimers(window, this)), runner_(window, *this) {
    // Reads the driver's beforeTick at each tick, so it can be set after construction.
    runner_.beforeTick = [this] {
        if (beforeTick) {
            beforeTick();
        }
    };
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        QObject::connect(timers_[i], &QTimer::timeout, this, [this, i] { runner_.tick(i); });
    }
}

} // namespace thermavik::platform
