#include "platform/process/qt_shutdown.h"

#include <QCoreApplication>
#include <QTimer>

namespace thermavik::platform {

namespace {
// How often the request to end is repeated until the main loop has taken it.
constexpr int kRepeatMs = 10;
} // namespace

void EndEventLoops(QCoreApplication& application) {
    // exit() leaves the loops that run now; a loop started after it (the main loop, once a
    // box of the start-up closes) would not know, so the request stands until one takes it.
    QCoreApplication::exit(0);
    auto* again = new QTimer(&application);
    QObject::connect(again, &QTimer::timeout, &application, [] { QCoreApplication::exit(0); });
    again->start(kRepeatMs);
}

} // namespace thermavik::platform
