#include "program/record_view.h"

#include "core/diagnostics.h"
#include "history/time_text.h"
#include "platform/desktop/qt_language.h"
#include "program/toolkit.h"
#include "widgets/history_painter.h"
#include "widgets/history_svg.h"
#include "widgets/history_window.h"
#include "widgets/images.h"
#include "widgets/record_follower.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <cctype>

namespace thermavik::program {

namespace {

constexpr QSize kPlotSize{1200, 500};
// How often the record viewer looks for rows appended to its record.
constexpr int kFollowRecordMs = 500;

bool IsSvg(const std::string& path) {
    return path.size() >= 4 &&
           std::tolower(static_cast<unsigned char>(path[path.size() - 3])) == 's';
}

} // namespace

widgets::HistoryRange RangeOf(const Options& options, const history::History& h) {
    widgets::HistoryRange range{options.fromMs.value_or(h.first()),
                                options.toMs.value_or(h.last())};
    if (range.to <= range.from) {
        range.to = range.from + history::kSecond;
    }
    return range;
}

bool SaidEmptyRange(const std::string& path, const widgets::HistoryRange& range,
                    const history::History& h) {
    if (h.query(range.from, range.to, 1).front().known) {
        return false;
    }
    core::Report(path + ": no row from " + history::UtcMillisText(range.from) + " to " +
                 history::UtcMillisText(range.to) + " (--from, --to); the record runs from " +
                 history::UtcMillisText(h.first()) + " to " + history::UtcMillisText(h.last()));
    return true;
}

std::optional<history::LoadedRecord> LoadRecordReported(const std::string& path) {
    history::LoadedRecord record = history::LoadRecord(path);
    if (!record.error.empty()) {
        core::Report(path + ": " + record.error);
        return std::nullopt;
    }
    if (const std::string bad = history::BadRowsMessage(path, record); !bad.empty()) {
        core::Report(bad);
    }
    if (record.history.empty()) {
        core::Report(path + ": holds no row of a record");
        return std::nullopt;
    }
    return record;
}

// A record keeps no limits: the ones of this run's command line (--upper, --lower, else the
// defaults) are drawn.
history::DrawnLimits RecordLimits(const Options& options) {
    return {options.limits.upper, options.limits.lower};
}

int PlotRecord(const Options& options) {
    // No display is needed, whatever the session has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "thermavik";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const std::optional<history::LoadedRecord> record = LoadRecordReported(options.plot);
    if (!record) {
        return 1;
    }
    const widgets::HistoryRange range = RangeOf(options, record->history);
    if (SaidEmptyRange(options.plot, range, record->history)) {
        return 2;
    }
    const history::DrawnLimits limits = RecordLimits(options);
    widgets::HistoryPainter painter;
    const auto draw = [&](QPainter& p) {
        painter.paint(p, QRect(QPoint(0, 0), kPlotSize), record->history, range, limits);
    };
    std::string error;
    if (IsSvg(options.plotOut)) {
        error = widgets::SaveSvg(options.plotOut, kPlotSize, draw);
    } else {
        QImage image(kPlotSize, QImage::Format_RGB32);
        QPainter p(&image);
        draw(p);
        p.end();
        error = widgets::SavePng(image, options.plotOut);
    }
    if (!error.empty()) {
        core::Report(error);
        return 1;
    }
    return 0;
}

int ViewRecord(const Options& options, const char* program) {
    ToolkitArguments arguments(options, program);
    QApplication application(arguments.argc(), arguments.argv());
    QApplication::setApplicationName("thermavik");
    QGuiApplication::setDesktopFileName("thermavik");
    // The window's texts in the user's language, as the monitor's history window has them.
    const platform::Translations translations;
    std::optional<history::LoadedRecord> record = LoadRecordReported(options.historyFile);
    if (!record) {
        return 1;
    }
    if ((options.fromMs || options.toMs) &&
        SaidEmptyRange(options.historyFile, RangeOf(options, record->history), record->history)) {
        return 2;
    }
    widgets::HistoryWindow window(
        record->history, [&options] { return RecordLimits(options); }, false,
        QString::fromStdString(options.historyFile));
    if (options.fromMs || options.toMs) {
        window.chart().setRange(RangeOf(options, record->history));
    }
    // Rows appended while the window is open, followed with Follow.
    widgets::RecordFollower follower(QString::fromStdString(options.historyFile), *record);
    QTimer followTimer;
    QObject::connect(&followTimer, &QTimer::timeout, &window, [&follower, &window] {
        follower.poll();
        window.chart().refresh();
    });
    followTimer.start(kFollowRecordMs);
    window.show();
    if (options.quitAfterMs > 0) {
        QTimer::singleShot(options.quitAfterMs, &application, &QCoreApplication::quit);
    }
    const int status = QApplication::exec();
    if (!options.screenshot.empty()) {
        SaveScreenshot(window.grab(), options.screenshot);
    }
    return status;
}

} // namespace thermavik::program
