#include "platform/process/qt_lost_display.h"

#include "core/diagnostics.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#ifdef THERMAVIK_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace thermavik::platform {

#ifdef THERMAVIK_HAVE_XCB

namespace {

// The message handler is one for the process; these belong to the one instance.
QtMessageHandler previous = nullptr;
std::function<void()>* ending = nullptr;
xcb_connection_t* connection = nullptr;

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previous != nullptr) {
        previous(type, context, message); // the toolkit's reason still reaches stderr
    }
    // Other threads may log too; only the event thread touches what follows.
    if (QThread::currentThread() != QCoreApplication::instance()->thread() || ending == nullptr ||
        xcb_connection_has_error(connection) == 0) {
        return;
    }
    const std::unique_ptr<std::function<void()>> run(ending);
    ending = nullptr; // once, whatever the ending itself prints
    core::Report("the connection to the display is lost; ending");
    (*run)();
    std::fflush(nullptr);
    // The toolkit is about to exit() under threads of its own that still run.
    std::_Exit(0);
}

} // namespace

EndOnLostDisplay::EndOnLostDisplay(std::function<void()> run) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || ending != nullptr) {
        return;
    }
    connection = x11->connection();
    ending = new std::function<void()>(std::move(run));
    previous = qInstallMessageHandler(OnMessage);
}

EndOnLostDisplay::~EndOnLostDisplay() {
    if (ending != nullptr) {
        qInstallMessageHandler(previous);
        delete ending;
        ending = nullptr;
    }
}

#else

EndOnLostDisplay::EndOnLostDisplay(std::function<void()>) {}
EndOnLostDisplay::~EndOnLostDisplay() = default;

#endif

} // namespace thermavik::platform
