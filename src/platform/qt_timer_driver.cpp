#include "platform/qt_timer_driver.h"

#include <QString>

namespace thermavik::platform {

TimerDriver::TimerDriver(ui::MainWindow& window) {
    for (ui::Control* c : window.controls()) {
        if (c->kind() != ui::ControlKind::Timer) {
            continue;
        }
        auto* model = static_cast<ui::Timer*>(c);
        auto* timer = new QTimer(this);
        timer->setObjectName(QString::fromStdString(model->name()));
        QObject::connect(timer, &QTimer::timeout, this, [this, model] { tick(*model); });
        bindings_.push_back({model, timer, model->revision(), false, 0});
        follow(bindings_.back());
    }
}

void TimerDriver::tick(ui::Timer& model) {
    if (beforeTick) {
        const unsigned revision = model.revision();
        beforeTick();
        if (model.revision() != revision || !model.enabled()) {
            return;
        }
    }
    model.tick();
}

void TimerDriver::sync() {
    for (Binding& b : bindings_) {
        if (b.model->revision() != b.revision) {
            follow(b);
        }
    }
}

void TimerDriver::follow(Binding& b) {
    b.revision = b.model->revision();
    const bool enabled = b.model->enabled();
    const int interval = b.model->interval();
    // A model set back to what it was meanwhile leaves its QTimer running undisturbed.
    if (enabled == b.enabled && interval == b.interval) {
        return;
    }
    b.enabled = enabled;
    b.interval = interval;
    if (enabled && interval > 0) {
        b.timer->start(interval);
    } else {
        b.timer->stop();
    }
}

} // namespace thermavik::platform
