#pragma once

// Waits of the Qt tests on the event loop itself, built wherever the tests are: the Windows
// build's Qt has no Qt Test. An application object must exist.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace thermavik::testing {

// Handles the thread's events as they come until `holds` is true, asked after each batch, or
// until `timeoutMs` have passed; its last answer. What is pending is handled before each wait
// (the window system's events among it), and the wait never sleeps: a timer wakes it at the
// deadline.
inline bool SpinUntil(const std::function<bool()>& holds, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (holds()) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Handles the thread's events for `ms` milliseconds; with 0, what is due now (a timer of no
// interval that is running ticks).
inline void SpinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace thermavik::testing
