// The shutdown signals' pipe watched by the event loop, on POSIX systems.

#include "platform/process/qt_shutdown.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace thermavik::platform {

void QuitOnShutdownSignals(os::ShutdownSignals& shutdown, QCoreApplication& application) {
    if (shutdown.fd() < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(shutdown.fd(), QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application,
                     [&shutdown, &application] {
                         if (shutdown.take() != 0) {
                             EndEventLoops(application);
                         }
                     });
}

} // namespace thermavik::platform
