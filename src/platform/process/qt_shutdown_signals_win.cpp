// The shutdown signals' event watched by the event loop, on Windows.

#include "platform/process/qt_shutdown.h"

#include <QCoreApplication>
#include <QWinEventNotifier>

namespace thermavik::platform {

void QuitOnShutdownSignals(os::ShutdownSignals& shutdown, QCoreApplication& application) {
    if (shutdown.event() == nullptr) {
        return;
    }
    auto* notifier = new QWinEventNotifier(shutdown.event(), &application);
    QObject::connect(notifier, &QWinEventNotifier::activated, &application,
                     [&shutdown, &application] {
                         if (shutdown.take() != 0) {
                             EndEventLoops(application);
                         }
                     });
}

} // namespace thermavik::platform
