/*
 * Runs the wall from start to end. The subscriber hands each broker message to the source, the
 * source turns messages into board updates for the model, and the window draws the model's tiles.
 * The callbacks refer to locals of RunWall, so they are all set before the subscriber starts, and
 * it is stopped before those locals go. The state of the connection goes both to the reports and
 * to the window.
 */
#include "program/run_wall.h"

#include "core/diagnostics.h"
#include "os/shutdown_signals.h"
#include "outputs/mqtt_messages.h"
#include "platform/desktop/dialog_face.h"
#include "platform/desktop/qt_language.h"
#include "platform/mqtt/mosquitto_subscriber.h"
#include "platform/process/qt_shutdown.h"
#include "program/toolkit.h"
#include "program/wall_parts.h"
#include "wall/broker_source.h"
#include "widgets/wall_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace thermavik::program {

namespace {

// With THERMAVIK_WALL_PAINT_LOG=FILE the wall writes a line for every tile it draws,
// "MILLIS ID TEMPERATURE", and "MILLIS paint" after each paint, for the wall bench to tell when a
// change reached the screen.
class PaintLog {
public:
    // The callbacks set here keep this object's address, so it must stay in place for as long as
    // the view paints. With the variable unset or empty they are not set at all.
    explicit PaintLog(widgets::WallView& view) {
        const char* path = std::getenv("THERMAVIK_WALL_PAINT_LOG");
        if (path == nullptr || *path == '\0') {
            return;
        }
        // Only a new file: nothing there is overwritten, no link there is followed.
        file_.reset(std::fopen(path, "wx"));
        // A log that cannot be made costs only the log; the wall runs on without it.
        if (!file_) {
            core::Report(std::string("THERMAVIK_WALL_PAINT_LOG \"") + path +
                         "\": cannot be made (it must name a new file); no paint is logged");
            return;
        }
        view.onPaintTile = [this](const wall::Tile& tile, const QString& shown) {
            // Only the part before the first space is logged, which keeps the line to three
            // fields: "21.5 C" gives "21.5".
            const std::string text = shown.section(' ', 0, 0).toStdString();
            std::fprintf(file_.get(), "%lld %s %s\n", static_cast<long long>(NowMillis()),
                         tile.board->id.c_str(), text.c_str());
        };
        view.onPainted = [this] {
            std::fprintf(file_.get(), "%lld paint\n", static_cast<long long>(NowMillis()));
        };
    }

private:
    // Closing also writes out the lines stdio still holds, as nothing is flushed line by line.
    // unique_ptr does not call this for a null pointer, so an unopened log needs no test.
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> file_;
};

} // namespace

int RunWall(const Options& options, const char* program) {
    // A shutdown signal ends the wall as closing its window does.
    os::ShutdownSignals shutdownSignals;
    // QApplication keeps references to argc and argv, so they are declared before it and destroyed
    // after it.
    ToolkitArguments arguments(options, program);
    QApplication application(arguments.argc(), arguments.argv());
    QApplication::setApplicationName("thermavik");
    QGuiApplication::setDesktopFileName("thermavik");
    platform::UseDialogFace();
    const platform::Translations translations;
    platform::QuitOnShutdownSignals(shutdownSignals, application);
    // Taken without a test: the caller must have a broker in the options.
    const outputs::BrokerAddress& address = *options.wallBroker;
    // Reports and the window get the redacted form; the full address goes only to the subscriber.
    // The lambdas below hold this text by reference.
    const std::string said = "wall " + outputs::Redacted(address) + ": ";
    wall::WallModel model(NamesOf(options),
                          [&said](const std::string& line) { core::Report(said + line); });
    wall::BrokerSource source(address.prefix);
    source.onUpdate = [&model](const wall::BoardUpdate& u) { model.update(u, NowMillis()); };
    source.onProblem = [&said](const std::string& line) { core::Report(said + line); };
    // The client id takes in the host name and the process id, because an MQTT broker disconnects
    // the older of two clients that use the same id.
    platform::MosquittoSubscriber subscriber(
        address,
        "thermavik-wall-" + outputs::MonitorId(QSysInfo::machineHostName().toStdString(),
                                               long(QCoreApplication::applicationPid())),
        options.mqttCa, source.topics(), wall::kMostPayload);
    // An error already known here ends the run with status 1 before a window is made. Problems
    // that come later arrive through onProblem, which reports them and leaves the wall running.
    if (!subscriber.error().empty()) {
        core::Report(said + subscriber.error());
        return 1;
    }
    widgets::WallWindow window(
        model, NowMillis,
        [&options] {
            return history::DrawnLimits{options.limits.upper, options.limits.lower};
        },
        QString::fromStdString(outputs::Redacted(address)));
    const PaintLog paintLog(window.view());
    core::FailureReport link;
    subscriber.onMessage = [&source](const std::string& t, const std::string& p, bool large,
                                     bool retained) { source.message(t, p, large, retained); };
    subscriber.onConnected = [&] {
        link.succeeded(said + "connected");
        window.setSourceState(QCoreApplication::translate("Wall", "connected"));
    };
    subscriber.onProblem = [&](const std::string& reason) {
        link.failed(said + reason);
        window.setSourceState(QString::fromStdString(reason));
    };
    // Declared outside the block because onRefresh still refers to it after the block has ended.
    // Each refresh calls write, which leaves the file alone when the text is the same.
    std::optional<WallStateFile> state;
    if (!options.stateFile.empty()) {
        state.emplace(options.stateFile);
        window.onRefresh = [&state, &model] { state->write(model, NowMillis()); };
    }
    // Started last, so that even a message arriving at once finds its handlers in place.
    subscriber.start();
    window.show();
    if (options.quitAfterMs > 0) {
        QTimer::singleShot(options.quitAfterMs, &application, &QCoreApplication::quit);
    }
    const int status = QApplication::exec();
    // Stopped before the picture is taken, while the window and model its handlers use still
    // exist.
    subscriber.stop();
    if (!options.screenshot.empty()) {
        SaveScreenshot(window.grab(), options.screenshot);
    }
    return status;
}

} // namespace thermavik::program
