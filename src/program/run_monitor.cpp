#include "program/run_monitor.h"
#include "program/run_wall.h"

#include "app/monitor_app.h"
#include "app/settings_location.h"
#include "app/user_settings.h"
#include "core/diagnostics.h"
#include "core/main_window.h"
#include "core/port_setting.h"
#include "os/port_device.h"
#include "os/port_diagnosis.h"
#include "os/service_notify.h"
#include "os/shutdown_signals.h"
#include "platform/desktop/qt_language.h"
#include "platform/port/drained_reception.h"
#include "platform/port/qt_comm_port.h"
#include "platform/port/qt_device_catalog.h"
#include "platform/process/qt_shutdown.h"
#include "program/frontend.h"
#include "program/log_keeper.h"
#include "program/output_set.h"
#include "program/record_view.h"
#include "program/run_boards.h"
#include "program/run_settings.h"
#include "serial/port_map.h"
#include "serial/port_overview.h"
#include "serial/reconnect.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace thermavik::program {

namespace {

void ReportLine(const std::string& line) {
    core::Report(line);
}

// What COM numbers stand for (THERMAVIK_COMn, the per-user ports file, the system's names)
// and the serial devices there are. Both work without a display.
struct PortSetup {
    explicit PortSetup(const Options& options)
        : file(options.portsFile, ReportLine),
          map(os::PortsFileSupported() ? &file : nullptr, options.portVariables),
          catalog(options.serialById) {}

    // With --reconnect, or reconnect = yes in the ports file.
    bool reconnect(const Options& options) {
        return options.reconnect || (map.file() != nullptr && file.load().reconnect);
    }

    serial::PortsFile file;
    serial::PortMap map;
    platform::QtDeviceCatalog catalog;
    const serial::DeviceProbe probe{
        os::DevicePresent, os::DeviceNode, os::AccessDenial,
        [](const std::string& device) { return os::PortLockState(device, os::LockFolders()); }};
};

// Feeds the service manager's watchdog from the supervision tick: a monitor whose event loop
// is stuck stops feeding it.
class WatchdogFeed : public app::MonitorObserver {
public:
    explicit WatchdogFeed(os::ServiceNotifier& notifier) : notifier_(notifier) {}
    void afterEvent(const core::Monitor&, app::MonitorEvent event) override {
        if (event == app::MonitorEvent::Supervision) {
            notifier_.tick(os::ServiceNotifier::Clock::now());
        }
    }

private:
    os::ServiceNotifier& notifier_;
};

// Without a window there is no list to pick a port from: a monitor given neither --com nor a
// port number in "ComRs" would wait for ever for nothing. A file that is there but gives no
// number says why.
bool HasPortToOpen(const Options& options, const std::filesystem::path& settings) {
    if (options.comPort > 0 || !options.headless) {
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(settings, ec))) {
        return false;
    }
    std::string content;
    try {
        content = core::ReadSettingsFile(settings);
    } catch (const core::SettingsError& e) {
        core::Report(e.what());
        return false;
    }
    try {
        if (core::PortNumberOfField(core::LastField(content)) != 0) {
            return true;
        }
    } catch (const core::SettingsError&) { // a negative number
    }
    core::Report(settings.string() + " holds no port number");
    return false;
}

} // namespace

int ListPorts(const Options& options) {
    PortSetup ports(options);
    std::fputs(serial::ListPorts(ports.map, ports.catalog, ports.probe, core::kListedPorts).c_str(),
               stdout);
    return 0;
}

int RunMonitor(const Options& options, const char* program) {
    // A record looked at needs no monitor.
    if (!options.plot.empty()) {
        return PlotRecord(options);
    }
    // Without a display the toolkit would end the program at once, with a message about
    // reinstalling it.
    if (!options.headless && !options.displayNamed) {
        core::Report("no display; use --headless to run without a window");
        return 2;
    }
    if (!options.historyFile.empty()) {
        return ViewRecord(options, program);
    }
    if (options.wallBroker) {
        return RunWall(options, program);
    }
    if (options.boards) {
        return RunBoards(options, program);
    }
    const std::filesystem::path settings = app::SettingsFile(options.settingsDir);
    // From here on every line said on standard error is kept in the log too.
    LogKeeper log(app::SettingsFolder(options.settingsDir) / app::kLogName);
    const core::KeepReports keeping(log);
    for (const std::string& problem : options.settingsProblems) {
        core::Report(problem);
    }
    if (!HasPortToOpen(options, settings)) {
        core::Report("no port: give --com N (or make ComRs with the window)");
        return 2;
    }
    PortSetup ports(options);
    // From here on a shutdown signal ends the program through its normal path.
    os::ShutdownSignals shutdownSignals;
    // Qt's own event loop wakes more cheaply than GLib's, and the monitor wakes a hundred
    // times a second at the full line rate.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    const std::unique_ptr<Frontend> frontend = options.headless
                                                   ? MakeHeadlessFrontend(options, program)
                                                   : MakeWindowFrontend(options, program);
    QCoreApplication& application = frontend->application();
    // What the program adds to the window's texts, in the user's language.
    const platform::Translations translations;
    platform::QuitOnShutdownSignals(shutdownSignals, application);

    core::MainWindow window(options.maker);
    // The device a COM number opens, looked up again at every open.
    platform::QtCommPort port([&ports](int number) -> std::optional<std::string> {
        if (const auto device = ports.map.deviceFor(number)) {
            return device->device;
        }
        return std::nullopt;
    });
    app::MonitorApp monitor(window, port, frontend->desktop(), settings);
    if (options.comPort > 0) {
        monitor.monitor.portForThisRun = static_cast<std::uint8_t>(options.comPort);
    }
    monitor.monitor.limits = options.limits;
    frontend->attach({options, window, monitor, port, ports.map, ports.catalog, ports.probe});
    // The port is read a drain at a time rather than at every write of the board: with the
    // window at its frame interval, without it at what the outputs and the supervision need.
    platform::DrainReception(port, frontend->timers(), window, DrainEveryMs(options));
    port.afterDrain = [&frontend] { frontend->drained(); };
    // Whatever follows the parts goes before them.
    const struct Detach {
        Frontend& frontend;
        ~Detach() { frontend.detach(); }
    } detach{*frontend};

    // A port whose device went away, or was not there yet, opens once it is there.
    serial::Reconnect reconnect(monitor.monitor, os::DevicePresent, ReportLine);
    const bool reconnecting = ports.reconnect(options);
    if (reconnecting) {
        reconnect.attach();
    }
    monitor.afterEvent = [&] { frontend->follow(); };
    OutputSet outputs;
    outputs.start(options, monitor);
    outputs.setDrain = [&port](int ms) { port.setDrainEvery(ms); };
    RunSettings runSettings(options, monitor, outputs);
    frontend->controls(runSettings);
    os::ServiceNotifier notifier(options.serviceManager,
                                 std::chrono::milliseconds(window.Timer1.interval()), ReportLine);
    WatchdogFeed watchdog(notifier);
    monitor.observe(watchdog);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] {
        notifier.stopping();
        outputs.finish();
        frontend->finish();
    });
    if (options.quitAfterMs > 0) {
        // On time also while a box is open: it runs an event loop of its own.
        QTimer::singleShot(options.quitAfterMs, &application,
                           [&application] { platform::EndEventLoops(application); });
    }
    frontend->show();
    monitor.load();
    if (reconnecting) {
        reconnect.startupEnded();
    }
    // Running, with or without its port: a port that cannot be had is said, not fatal.
    notifier.ready(os::ServiceNotifier::Clock::now());
    return QCoreApplication::exec();
}

} // namespace thermavik::program
