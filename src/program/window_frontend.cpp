#include "program/frontend.h"

#include "core/diagnostics.h"
#include "history/history.h"
#include "history/history_collector.h"
#include "platform/desktop/qt_desktop.h"
#include "platform/process/qt_lost_display.h"
#include "platform/process/qt_shutdown.h"
#include "program/toolkit.h"
#include "program/window_menu.h"
#include "widgets/history_launcher.h"
#include "widgets/images.h"
#include "widgets/port_menu.h"
#include "widgets/qt_view.h"
#include "widgets/qt_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace thermavik::program {

namespace {

// A frame due this close to a drain is shown with it.
constexpr int kDrainSlackMs = 5;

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

// Closing the main window ends the program through its usual end, whatever other window is
// open: the history window is a top-level of its own, so the rule of the last window closed
// alone would leave the monitor reading, recording and holding its port.
class EndOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) {
            platform::EndEventLoops(*QCoreApplication::instance());
        }
        return false;
    }
};

// The main window on the desktop: the view that follows the models, the port list's tooltips
// and menu, the screenshot at the end and the end on a lost display.
class WindowFrontend : public Frontend {
public:
    WindowFrontend(const Options& options, const char* program)
        : options_(options), arguments_(options, program),
          application_(arguments_.argc(), arguments_.argv()),
          desktop_(nullptr, options.dismissBoxesAfterMs) {
        QApplication::setApplicationName("thermavik");
        QApplication::setApplicationVersion(Version());
        // The desktop entry's name, by which a Wayland session matches the window to its entry.
        QGuiApplication::setDesktopFileName("thermavik");
        widgets::RegisterFontSubstitutes();
        if (!widgets::ChineseIsDrawn()) {
            core::Report("no font here draws Chinese; install fonts-arphic-uming "
                         "(sudo apt install fonts-arphic-uming)");
        }
    }

    QCoreApplication& application() override { return application_; }
    core::Desktop& desktop() override { return desktop_; }

    void attach(const Parts& parts) override {
        view_ = std::make_unique<widgets::MainView>(parts.window);
        view_->setFrameInterval(kFrameIntervalMs);
        desktop_.setOwner(view_.get());
        portMenu_ = std::make_unique<widgets::PortMenu>(*view_->findChild<QComboBox*>("comdk"),
                                                        parts.window.comdk, parts.portMap,
                                                        parts.catalog, parts.probe);
        // Losing the display ends the program like closing the window: port closed, lock
        // removed.
        platform::QtCommPort& port = parts.port;
        endOnLostDisplay_ = std::make_unique<platform::EndOnLostDisplay>([this, &port] {
            port.setPortOpen(false);
            finish();
        });
        view_->installEventFilter(new EndOnClose(view_.get()));
        if (options_.reportShown) {
            view_->installEventFilter(new FirstPaintReporter(view_.get()));
        }
        // Every second of the run is kept for the history window.
        const core::Monitor& monitor = parts.monitor.monitor;
        collector_ = std::make_unique<history::HistoryCollector>(
            history_, app::ArrivalClocks(parts.port), options_.hysteresis);
        parts.monitor.observe(*collector_);
        historyLauncher_ = new widgets::HistoryLauncher(
            *view_, history_, [&monitor] { return history::DrawnLimitsOf(monitor); });
    }

    void detach() override {
        historyLauncher_ = nullptr; // the view owns it
        endOnLostDisplay_.reset();
        portMenu_.reset();
        desktop_.setOwner(nullptr);
        view_.reset();
    }

    void follow() override { view_->sync(); }
    platform::TimerDriver& timers() override { return view_->timers(); }
    // The frame falls on the drain rather than sliding a whole interval behind it.
    void drained() override { view_->showFrameDueWithin(kDrainSlackMs); }
    void show() override {
        view_->show();
        if (options_.history) {
            historyLauncher_->open();
        }
    }

    // The context menu of the chart and the status area.
    void controls(RunSettings& run) override {
        widgets::HistoryLauncher& launcher = *historyLauncher_;
        new widgets::MonitorMenu(
            *view_, WindowMenuEntries(
                        *view_, run, [&launcher] { launcher.open(); }, DialogFileAskers(*view_)));
    }

    // The screenshot of --screenshot.
    void finish() override {
        if (!options_.screenshot.empty()) {
            view_->syncNow();
            SaveScreenshot(view_->grab(), options_.screenshot);
        }
    }

private:
    const Options& options_;
    ToolkitArguments arguments_;
    QApplication application_;
    platform::QtDesktop desktop_;
    std::unique_ptr<widgets::MainView> view_;
    std::unique_ptr<widgets::PortMenu> portMenu_;
    std::unique_ptr<platform::EndOnLostDisplay> endOnLostDisplay_;
    history::History history_;
    std::unique_ptr<history::HistoryCollector> collector_;
    widgets::HistoryLauncher* historyLauncher_ = nullptr;
};

} // namespace

std::unique_ptr<Frontend> MakeWindowFrontend(const Options& options, const char* program) {
    return std::make_unique<WindowFrontend>(options, program);
}

} // namespace thermavik::program
