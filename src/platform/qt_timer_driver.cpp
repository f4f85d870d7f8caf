#include "platform/qt_timer_driver.h"

namespace thermavik::platform {

TimerDriver::TimerDriver(ui::MainWindow& window) {
    for (ui::Control* c : window.controls()) {
        if (c->kind() != ui::ControlKind::Timer) {
            continue;
        }
        auto* model = static_cast<ui::Timer*>(c);
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [model] { model->tick(); });
        bindings_.push_back({model, timer, model->revision() - 1});
    }
    sync();
}

void TimerDriver::sync() {
    for (Binding& b : bindings_) {
        if (b.model->revision() == b.revision) {
            continue;
        }
        b.revision = b.model->revision();
        const bool run = b.model->enabled() && b.model->interval() > 0;
        if (run && (!b.timer->isActive() || b.timer->interval() != b.model->interval())) {
            b.timer->start(b.model->interval());
        } else if (!run && b.timer->isActive()) {
            b.timer->stop();
        }
    }
}

} // namespace thermavik::platform
