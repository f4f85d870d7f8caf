// Thermavik: a desktop monitor for the temperature acquisition board on a serial port.

#include "app/monitor_app.h"
#include "app/options.h"
#include "app/settings_location.h"
#include "os/diagnostics.h"
#include "os/port_device.h"
#include "os/shutdown_signals.h"
#include "platform/headless_run.h"
#include "platform/output_set.h"
#include "platform/port_menu.h"
#include "platform/qt_comm_port.h"
#include "platform/qt_desktop.h"
#include "platform/qt_device_catalog.h"
#include "platform/qt_lost_display.h"
#include "platform/qt_shutdown.h"
#include "platform/qt_view.h"
#include "platform/state_writer.h"
#include "serial/port_map.h"
#include "serial/port_overview.h"
#include "serial/reconnect.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The window shows the newest state at most this often; the models still follow every chunk.
constexpr int kFrameIntervalMs = 50;

std::string Setting(const std::optional<std::string>& option, const char* variable,
                    const std::string& fallback) {
    if (option) {
        return *option;
    }
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        return value;
    }
    return fallback;
}

// Prints when the window is first painted, for start-up measurements.
class FirstPaintReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("shown %lld\n",
                        static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    namespace app = thermavik::app;
    // The command line is read before the window system starts, so that --help, --version
    // and a mistyped option need no display.
    const app::ParsedOptions parsed =
        app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "thermavik: %s\nTry \"thermavik --help\" for the options.\n",
                     parsed.error.c_str());
        return 2;
    }
    const app::Options& options = parsed.options;
    if (options.help) {
        std::fputs(app::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("thermavik %s\n", app::Version());
        return 0;
    }

    // What COM numbers stand for: THERMAVIK_COMn, then the per-user ports.conf, then the
    // system's names; and the serial devices there are. Both work without a display.
    namespace os = thermavik::os;
    namespace serial = thermavik::serial;
    const auto report = [](const std::string& line) { os::Report(line); };
    serial::PortsConfigFile portsFile(os::PortsConfigPath(os::SystemGetenv), report);
    serial::PortMap portMap(os::PortMappingSupported() ? &portsFile : nullptr, os::SystemGetenv);
    thermavik::platform::QtDeviceCatalog catalog;
    const serial::DeviceProbe probe{os::DevicePresent, os::DeviceNode};
    constexpr int kListRows = 16;
    if (options.listPorts) {
        std::fputs(serial::ListPorts(portMap, catalog, probe, kListRows).c_str(), stdout);
        return 0;
    }

    // The device a COM number opens, looked up again at every open.
    const auto deviceFor = [&portMap](int number) -> std::optional<std::string> {
        if (const auto device = portMap.deviceFor(number)) {
            return device->device;
        }
        return std::nullopt;
    };

    // From here on a shutdown signal ends the program through its normal path.
    thermavik::os::ShutdownSignals shutdownSignals;

    thermavik::ui::MakerSettings maker;
    maker.webAddress = Setting(options.makerUrl, "THERMAVIK_MAKER_URL", maker.webAddress);
    maker.supportEmail = Setting(options.makerEmail, "THERMAVIK_MAKER_EMAIL", maker.supportEmail);
    // The caption shows the address with a slash; the links open it without.
    while (!maker.webAddress.empty() && maker.webAddress.back() == '/') {
        maker.webAddress.pop_back();
    }

    // Qt's own event loop wakes more cheaply than GLib's, and the monitor wakes a hundred
    // times a second at the full line rate.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }

    if (options.headless) {
        if (!options.screenshot.empty() || options.reportShown) {
            std::fprintf(stderr, "thermavik: --screenshot and --report-shown need the window, "
                                 "not --headless\n");
            return 2;
        }
        const bool reconnect =
            options.reconnect || (portMap.file() != nullptr && portsFile.load().reconnect);
        return thermavik::platform::RunHeadless(options, maker, shutdownSignals, argv[0], deviceFor,
                                                reconnect);
    }

    std::vector<char*> toolkitArgv{argv[0]};
    for (const std::string& a : options.toolkitArguments) {
        toolkitArgv.push_back(const_cast<char*>(a.c_str()));
    }
    int toolkitArgc = int(toolkitArgv.size());
    toolkitArgv.push_back(nullptr);
    QApplication application(toolkitArgc, toolkitArgv.data());
    QApplication::setApplicationName("thermavik");
    QApplication::setApplicationVersion(app::Version());
    // The desktop entry's name, by which a Wayland session matches the window to its entry.
    QGuiApplication::setDesktopFileName("thermavik");
    thermavik::platform::QuitOnShutdownSignals(shutdownSignals, application);

    thermavik::platform::RegisterFontSubstitutes();

    thermavik::ui::MainWindow window(maker);
    thermavik::platform::QtCommPort port(deviceFor);
    thermavik::platform::QtDesktop desktop(nullptr, options.dismissBoxesAfterMs);
    app::MonitorApp monitor(window, port, desktop, app::SettingsFile(options.settingsDir));
    if (options.comPort > 0) {
        monitor.monitor.portForThisRun = static_cast<std::uint8_t>(options.comPort);
    }
    thermavik::platform::MainView view(window);
    view.setFrameInterval(kFrameIntervalMs);
    desktop.setOwner(&view);

    // The port list's tooltips and context menu; with --reconnect (or reconnect = yes), a
    // port whose device went away opens again when it is back.
    thermavik::platform::PortMenu portMenu(*view.findChild<QComboBox*>("comdk"), window.comdk,
                                           portMap, catalog, probe);
    serial::Reconnect reconnect(monitor.monitor, os::DevicePresent, report);
    if (options.reconnect || (portMap.file() != nullptr && portsFile.load().reconnect)) {
        reconnect.attach();
    }

    thermavik::platform::StateWriter stateWriter(options.stateFile, options.stateEveryMs, monitor);
    monitor.afterEvent = [&] {
        view.sync();
        stateWriter.eventHandled();
    };

    thermavik::platform::OutputSet outputs;
    if (const std::string error = outputs.start(options, monitor); !error.empty()) {
        std::fprintf(stderr, "thermavik: %s\n", error.c_str());
        return 2;
    }
    QObject::connect(&application, &QApplication::aboutToQuit, [&] { outputs.finish(); });

    if (options.quitAfterMs > 0) {
        // On time also while a box is open: it runs an event loop of its own.
        QTimer::singleShot(options.quitAfterMs, &application,
                           [&application] { thermavik::platform::EndEventLoops(application); });
    }
    QObject::connect(&application, &QApplication::aboutToQuit, [&] { stateWriter.finish(); });
    const QString screenshotPath = QString::fromStdString(options.screenshot);
    auto saveScreenshot = [&] {
        if (!screenshotPath.isEmpty()) {
            view.syncNow();
            view.grab().save(screenshotPath, "PNG");
        }
    };
    QObject::connect(&application, &QApplication::aboutToQuit, saveScreenshot);
    // Losing the display ends the program like closing the window: port closed, lock removed.
    thermavik::platform::EndOnLostDisplay endOnLostDisplay([&] {
        port.setPortOpen(false);
        saveScreenshot();
    });

    if (options.reportShown) {
        view.installEventFilter(new FirstPaintReporter(&view));
    }
    view.show();
    monitor.load();
    return QApplication::exec();
}
