/*
 * Runs one BoardMonitor for each serial port in a single process, where all share one event loop,
 * one set of drains and at most one broker session. RunBoards prepares what must exist before the
 * Qt application (log, port map, shutdown signals, choice of event loop), makes the application
 * and calls Run. Run creates the shared parts, collects the boards, starts the broker and then the
 * boards, and stays in the loop until the program quits. The boards work on the shared parts, so
 * these are declared earlier and destroyed later.
 */
#include "program/run_boards.h"

#include "app/settings_location.h"
#include "app/user_settings.h"
#include "core/diagnostics.h"
#include "os/port_device.h"
#include "os/service_notify.h"
#include "os/shutdown_signals.h"
#include "outputs/mqtt_messages.h"
#include "platform/desktop/qt_language.h"
#include "platform/mqtt/mosquitto_session.h"
#include "platform/port/qt_device_catalog.h"
#include "platform/process/qt_shutdown.h"
#include "program/board_monitor.h"
#include "program/boards_wall.h"
#include "program/frontend.h"
#include "program/log_keeper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSysInfo>
#include <QTimer>
#include <chrono>
#include <map>
#include <random>

namespace thermavik::program {

namespace {

// How often --boards all --reconnect looks for devices plugged in since.
constexpr auto kRescanPeriod = std::chrono::milliseconds{2000};
// The service manager's watchdog is fed as often as a board's supervision ticks.
constexpr auto kWatchdogPeriod = std::chrono::milliseconds{500};

// A plain function, so that it can be passed as the callback of the ports file and the service
// notifier.
void ReportLine(const std::string& line) {
    core::Report(line);
}

// Returns null when the options name no broker, which the callers test for. The context must
// outlive the session, because the function given to the session refers to it.
std::unique_ptr<outputs::SharedSession> MakeBroker(const Options& options,
                                                   const std::string& monitorId, QObject& context) {
    if (!options.broker) {
        return nullptr;
    }
    const outputs::BrokerAddress& address = *options.broker;
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    // The client id names no board, since this one connection serves them all; the random digits
    // keep it apart from other processes at the same broker.
    auto connection = std::make_unique<platform::MosquittoSession>(
        address, std::string("thermavik-boards-") + suffix, options.mqttCa);
    if (!connection->error().empty()) {
        core::Report("mqtt " + outputs::Redacted(address) + ": " + connection->error());
    }
    return std::make_unique<outputs::SharedSession>(
        std::move(connection), outputs::ProcessAvailabilityTopic(address.prefix, monitorId),
        [&context](std::function<void()> call) {
            // A queued call runs later, on the thread of the context, whichever thread hands it
            // over. So the session's callbacks never run in the middle of other work on the event
            // thread.
            QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
        },
        "mqtt " + outputs::Redacted(address));
}

// The boards of the run, by their names in files; none is ever dropped.
class Boards {
public:
    // Only a reference is kept: the setup has to live as long as the boards.
    explicit Boards(const BoardSetup& setup) : setup_(setup) {}

    // A port whose name in files another port has already is refused; returns why.
    std::string add(const serial::BoardPort& port) {
        // The port as the user would know it, kept for the message about a clash. The name in
        // files is what decides: the same device given twice yields the same name, and the second
        // is refused.
        const std::string given = port.number ? serial::PortFileName(port) : port.device;
        const std::string name = os::PortNameInFiles(serial::PortFileName(port));
        if (const auto it = names_.find(name); it != names_.end()) {
            return it->second + " and " + given + " would share the files of " + name;
        }
        names_.emplace(name, given);
        // The board is only built here; startFrom() starts it.
        boards_.push_back(std::make_unique<BoardMonitor>(setup_, port));
        return {};
    }
    bool has(const std::string& device) const {
        // Makes the name the way add() does for a port without a number, so the question is
        // whether the files are taken, not whether the same path was given.
        return names_.contains(os::PortNameInFiles(serial::PortFileName({0, device})));
    }
    // Boards are only ever appended, so a size noted earlier marks where the new ones begin. With
    // two boards running and two more added, startFrom(2) starts the third and fourth and leaves
    // the others alone.
    void startFrom(std::size_t first) {
        for (std::size_t i = first; i < boards_.size(); ++i) {
            boards_[i]->start();
        }
    }
    std::size_t size() const { return boards_.size(); }
    void finish() {
        for (const auto& board : boards_) {
            board->finish();
        }
    }

private:
    const BoardSetup& setup_;
    std::map<std::string, std::string> names_; // name in files, as the user gave the port
    std::vector<std::unique_ptr<BoardMonitor>> boards_;
};

// Every device found that is no board of the run yet.
void AddFound(Boards& boards, platform::QtDeviceCatalog& catalog) {
    // Noted before anything is added, so that the call at the end starts just the new boards.
    const std::size_t had = boards.size();
    for (const std::string& device : catalog.boardDevices()) {
        if (!boards.has(device)) {
            if (const std::string error = boards.add({0, device}); !error.empty()) {
                core::Report("--boards all: " + error);
            }
        }
    }
    boards.startFrom(had);
}

// The boards given, or found: false when there is nothing to monitor.
bool AddBoards(const Options& options, Boards& boards, platform::QtDeviceCatalog& catalog,
               bool reconnect) {
    // A port the user listed and that is refused ends the run, while a found device that is
    // refused is reported and passed over.
    if (!options.boards->all) {
        for (const serial::BoardPort& port : options.boards->ports) {
            if (const std::string error = boards.add(port); !error.empty()) {
                core::Report("--boards: " + error);
                return false;
            }
        }
        return true;
    }
    for (const std::string& device : catalog.boardDevices()) {
        if (const std::string error = boards.add({0, device}); !error.empty()) {
            core::Report("--boards all: " + error);
        }
    }
    // With reconnect an empty start is allowed, because Run's rescan adds devices as they appear.
    if (boards.size() == 0 && !reconnect) {
        core::Report("--boards all: no serial device found (--reconnect waits for them)");
        return false;
    }
    return true;
}

// The boards put together and run until the event loop ends.
int Run(const Options& options, serial::PortMap& map, bool reconnect, Frontend& frontend,
        const std::filesystem::path& settings) {
    QCoreApplication& application = frontend.application();
    // Receives the timers' signals and the session's queued calls. It is declared before the
    // objects that use it and so outlives them.
    QObject context;
    platform::SharedDrains drains;
    platform::QtDeviceCatalog catalog(options.serialById);
    const std::string monitorId = outputs::MonitorId(QSysInfo::machineHostName().toStdString(),
                                                     long(QCoreApplication::applicationPid()));
    const std::unique_ptr<outputs::SharedSession> broker = MakeBroker(options, monitorId, context);
    BoardNames names;
    const Options boardOptions = BoardsOptions(options);
    const auto wall =
        ShowsBoardsWall(options) ? std::make_unique<BoardsWall>(options, monitorId) : nullptr;
    // Gathers what all the boards share. The broker and the wall's source are null when the
    // options ask for none.
    const BoardSetup setup{boardOptions, map,
                           drains,       frontend.desktop(),
                           broker.get(), monitorId,
                           settings,     reconnect,
                           names,        wall ? &wall->source() : nullptr};
    Boards boards(setup);
    // Comes before the broker and the boards are started, so a refused list ends the run with
    // nothing to wind down.
    if (!AddBoards(options, boards, catalog, reconnect)) {
        return 2;
    }
    if (broker) {
        broker->start();
    }
    QTimer rescan;
    // Needed only when the boards are searched for; listed ports are all known from the start and
    // get the reconnect setting through the setup. The first rescan comes a full period later, as
    // AddBoards has just looked.
    if (options.boards->all && reconnect) {
        QObject::connect(&rescan, &QTimer::timeout, &context,
                         [&boards, &catalog] { AddFound(boards, catalog); });
        rescan.start(kRescanPeriod);
    }
    os::ServiceNotifier notifier(options.serviceManager, kWatchdogPeriod, ReportLine);
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &context,
                     [&notifier] { notifier.tick(os::ServiceNotifier::Clock::now()); });
    // The timer runs at the period the notifier was given. Its ticks come from the event loop, so
    // a loop that hangs stops feeding the watchdog.
    watchdog.start(kWatchdogPeriod);
    // The boards finish before the broker, since their last messages still have to go through the
    // shared session.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &context, [&] {
        notifier.stopping();
        boards.finish();
        if (broker) {
            broker->finish();
        }
    });
    if (options.quitAfterMs > 0) {
        // Also ends an event loop nested in the main one, which a plain quit could leave waiting.
        QTimer::singleShot(options.quitAfterMs, &application,
                           [&application] { platform::EndEventLoops(application); });
    }
    if (wall) {
        wall->show();
    }
    // The boards start once the quit handler is connected, so whatever they begin is also
    // finished. Readiness is announced after that, whether or not their ports could be opened.
    boards.startFrom(0);
    notifier.ready(os::ServiceNotifier::Clock::now());
    const int status = QCoreApplication::exec();
    // The wall, when there is one, is given the loop's status and decides the exit status.
    return wall ? wall->finish(status) : status;
}

} // namespace

int RunBoards(const Options& options, const char* program) {
    const std::filesystem::path settings = app::SettingsFile(options.settingsDir);
    LogKeeper log(app::SettingsFolder(options.settingsDir) / app::kLogName);
    // From here on reports also go to the log, which is why the settings' problems are reported
    // only now. Declared after the log, it is destroyed before it.
    const core::KeepReports keeping(log);
    for (const std::string& problem : options.settingsProblems) {
        core::Report(problem);
    }
    if (options.notify) {
        // A notice names the board by its COM number, which a board of a path has not.
        core::Report("the desktop's notices are for the monitor of one board: --boards shows none");
    }
    serial::PortsFile file(options.portsFile, ReportLine);
    // Where ports files are not supported the map gets no file, and the file's reconnect setting
    // is then not asked for below either.
    serial::PortMap map(os::PortsFileSupported() ? &file : nullptr, options.portVariables);
    const bool reconnect = options.reconnect || (map.file() != nullptr && file.load().reconnect);
    os::ShutdownSignals shutdownSignals;
    // Has to be set before the frontend makes the application, because Qt chooses its event loop
    // at that point. A value the user has set is left as it is.
    if (!ShowsBoardsWall(options) && qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1"); // Qt's own event loop wakes more cheaply than GLib's
    }
    const std::unique_ptr<Frontend> frontend = ShowsBoardsWall(options)
                                                   ? MakeBoardsWallFrontend(options, program)
                                                   : MakeHeadlessFrontend(options, program);
    const platform::Translations translations;
    // The signals object exists before the application; this call ties the two together, so that a
    // signal ends the event loop.
    platform::QuitOnShutdownSignals(shutdownSignals, frontend->application());
    // The log, the port map and the frontend belong to this function and outlive all that Run
    // builds on them.
    return Run(options, map, reconnect, *frontend, settings);
}

} // namespace thermavik::program
