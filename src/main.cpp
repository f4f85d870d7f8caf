// Thermavik: a desktop monitor for the temperature acquisition board on a serial port.

#include "app/monitor_app.h"
#include "platform/qt_comm_port.h"
#include "platform/qt_desktop.h"
#include "platform/qt_view.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// The window shows the newest state at most this often; the models still follow every chunk.
constexpr int kFrameIntervalMs = 50;

std::string Setting(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const char* variable, const std::string& fallback) {
    if (parser.isSet(option)) {
        return parser.value(option).toStdString();
    }
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
        return value;
    }
    return fallback;
}

int Milliseconds(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option)) {
        return 0;
    }
    bool ok = false;
    const int ms = parser.value(option).toInt(&ok);
    if (!ok || ms < 0) {
        std::fprintf(stderr, "thermavik: --%s takes a number of milliseconds\n",
                     option.names().first().toUtf8().constData());
        std::exit(2);
    }
    return ms;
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
    // Qt's own event loop wakes more cheaply than GLib's, and the monitor wakes a hundred
    // times a second at the full line rate.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("thermavik");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Temperature monitor for the acquisition board on a serial port (57600 8N1).\n"
        "The COM port chosen in the window is kept in the file ComRs in the working directory.\n"
        "COMn opens the device in the environment variable THERMAVIK_COMn when it is set,\n"
        "otherwise /dev/ttyS(n-1).");
    parser.addHelpOption();
    const QCommandLineOption stateFile(
        "state-file",
        "After start-up and every event, write the displayed state to <path> as JSON.", "path");
    const QCommandLineOption dismiss(
        "dismiss-boxes-after", "Close each message box by itself after <ms> milliseconds.", "ms");
    const QCommandLineOption screenshot("screenshot", "Save the window as a PNG at exit.", "path");
    const QCommandLineOption quitAfter("quit-after", "End the program after <ms> milliseconds.",
                                       "ms");
    const QCommandLineOption makerUrl(
        "maker-url", "The maker's web address (also THERMAVIK_MAKER_URL).", "address");
    const QCommandLineOption makerEmail(
        "maker-email", "The maker's support e-mail address (also THERMAVIK_MAKER_EMAIL).",
        "address");
    const QCommandLineOption reportShown(
        "report-shown",
        "Print \"shown <ns>\" (Unix time in nanoseconds) when the window is first painted.");
    parser.addOptions(
        {stateFile, dismiss, screenshot, quitAfter, makerUrl, makerEmail, reportShown});
    parser.process(application);

    thermavik::platform::RegisterFontSubstitutes();

    thermavik::ui::MakerSettings maker;
    maker.webAddress = Setting(parser, makerUrl, "THERMAVIK_MAKER_URL", maker.webAddress);
    maker.supportEmail = Setting(parser, makerEmail, "THERMAVIK_MAKER_EMAIL", maker.supportEmail);
    // The caption shows the address with a slash; the links open it without.
    while (!maker.webAddress.empty() && maker.webAddress.back() == '/') {
        maker.webAddress.pop_back();
    }

    thermavik::ui::MainWindow window(maker);
    thermavik::platform::QtCommPort port;
    thermavik::platform::QtDesktop desktop(nullptr, Milliseconds(parser, dismiss));
    thermavik::app::MonitorApp app(window, port, desktop);
    thermavik::platform::MainView view(window);
    view.setFrameInterval(kFrameIntervalMs);
    desktop.setOwner(&view);

    const std::string statePath = parser.value(stateFile).toStdString();
    app.afterEvent = [&] {
        view.sync();
        if (!statePath.empty()) {
            thermavik::app::WriteFileAtomically(statePath, thermavik::app::StateJson(app));
        }
    };

    const int quitMs = Milliseconds(parser, quitAfter);
    if (quitMs > 0) {
        QTimer::singleShot(quitMs, &application, &QApplication::quit);
    }
    const QString screenshotPath = parser.value(screenshot);
    if (!screenshotPath.isEmpty()) {
        QObject::connect(&application, &QApplication::aboutToQuit, [&] {
            view.syncNow();
            view.grab().save(screenshotPath, "PNG");
        });
    }

    if (parser.isSet(reportShown)) {
        view.installEventFilter(new FirstPaintReporter(&view));
    }
    view.show();
    app.load();
    return QApplication::exec();
}
