#include "os/service_notify.h"

namespace thermavik::os {

void ServiceNotifier::ready(Clock::time_point now) {
    send("READY=1");
    last_ = now;
}

void ServiceNotifier::tick(Clock::time_point now) {
    if (manager_.watchdog.count() <= 0) {
        return;
    }
    if (now - last_ + tick_ > manager_.watchdog / 2) {
        send("WATCHDOG=1");
        last_ = now;
    }
}

void ServiceNotifier::stopping() {
    send("STOPPING=1");
}

} // namespace thermavik::os
