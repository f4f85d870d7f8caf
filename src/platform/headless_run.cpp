#include "platform/headless_run.h"

#include "app/monitor_app.h"
#include "app/settings_location.h"
#include "os/diagnostics.h"
#include "os/port_device.h"
#include "os/terminal.h"
#include "outputs/terminal_desktop.h"
#include "platform/output_set.h"
#include "platform/qt_comm_port.h"
#include "platform/qt_shutdown.h"
#include "platform/qt_timer_driver.h"
#include "platform/state_writer.h"
#include "serial/reconnect.h"

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <utility>

namespace thermavik::platform {

int RunHeadless(const app::Options& options, const ui::MakerSettings& maker,
                os::ShutdownSignals& shutdown, const char* program, QtCommPort::DeviceFor deviceFor,
                bool reconnect) {
    int argc = 1;
    char* argv[] = {const_cast<char*>(program), nullptr};
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("thermavik");
    QuitOnShutdownSignals(shutdown, application);

    ui::MainWindow window(maker);
    QtCommPort port(std::move(deviceFor));
    outputs::TerminalDesktop desktop(os::StderrIsTerminal() ? std::function(os::RingTerminalBell)
                                                            : std::function<void()>());
    app::MonitorApp monitor(window, port, desktop, app::SettingsFile(options.settingsDir));
    if (options.comPort > 0) {
        monitor.monitor.portForThisRun = static_cast<std::uint8_t>(options.comPort);
    }
    serial::Reconnect reconnecting(monitor.monitor, os::DevicePresent,
                                   [](const std::string& line) { os::Report(line); });
    if (reconnect) {
        reconnecting.attach();
    }
    TimerDriver timers(window);
    StateWriter stateWriter(options.stateFile, options.stateEveryMs, monitor);
    monitor.afterEvent = [&] {
        timers.sync();
        stateWriter.eventHandled();
    };
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] { stateWriter.finish(); });
    OutputSet outputs;
    if (const std::string error = outputs.start(options, monitor); !error.empty()) {
        os::Report(error);
        return 2;
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] { outputs.finish(); });
    if (options.quitAfterMs > 0) {
        QTimer::singleShot(options.quitAfterMs, &application, &QCoreApplication::quit);
    }
    monitor.load();
    return QCoreApplication::exec();
}

} // namespace thermavik::platform
