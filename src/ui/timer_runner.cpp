/*
 * Keeps the clock's timers in step with the window's timer models. One index names the same timer
 * in models_, in bindings_ and on the clock. A changed revision makes sync() look at a model, and
 * follow() calls the clock if the enabled state or the interval differs from what it was last
 * told.
 */
#include "ui/timer_runner.h"

namespace thermavik::ui {

TimerRunner::TimerRunner(core::MainWindow& window, TimerClock& clock) : clock_(clock) {
    for (core::Control* c : window.controls()) {
        if (c->kind() == core::ControlKind::Timer) {
            auto* model = static_cast<core::Timer*>(c);
            models_.push_back(model);
            // Starting from disabled and 0 makes follow() below start the timers that are enabled
            // with a positive interval, and leave idle ones alone.
            bindings_.push_back({model->revision(), false, 0});
        }
    }
    for (std::size_t i = 0; i < models_.size(); ++i) {
        follow(i);
    }
}

void TimerRunner::tick(std::size_t timer) {
    core::Timer& model = *models_.at(timer);
    if (beforeTick) {
        const unsigned revision = model.revision();
        beforeTick();
        if (model.revision() != revision || !model.enabled()) {
            return;
        }
    }
    model.tick();
}

void TimerRunner::sync() {
    for (std::size_t i = 0; i < models_.size(); ++i) {
        if (models_[i]->revision() != bindings_[i].revision) {
            follow(i);
        }
    }
}

void TimerRunner::follow(std::size_t timer) {
    Binding& b = bindings_[timer];
    const core::Timer& model = *models_[timer];
    b.revision = model.revision();
    const bool enabled = model.enabled();
    const int interval = model.interval();
    // A model set back to what it was meanwhile leaves its timer running undisturbed.
    if (enabled == b.enabled && interval == b.interval) {
        return;
    }
    b.enabled = enabled;
    b.interval = interval;
    if (enabled && interval > 0) {
        clock_.start(timer, interval);
    } else {
        // An enabled timer with an interval of 0 or less is stopped too.
        clock_.stop(timer);
    }
}

} // namespace thermavik::ui
