#pragma once

#include "history/history.h"
#include "history/history_collector.h"
#include "widgets/history_painter.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace thermavik::widgets {

// The chart of a history window: the wheel zooms about the pointer, a drag pans, and the
// pointer's time and readings are told to `onPointer`. While it follows, the newest second
// stays at the right edge.
class HistoryChart : public QWidget {
public:
    HistoryChart(const history::History& history, std::function<history::DrawnLimits()> limits,
                 QWidget* parent = nullptr);

    HistoryRange range() const { return range_; }
    void setRange(HistoryRange range);
    bool following() const { return following_; }
    void setFollowing(bool on);
    // Everything kept, from the first second to the newest.
    void showAll();
    // Zooms by `factor` (below 1 in) about the pixel column `x`.
    void zoom(double factor, int x);
    // Moves the range by `pixels` columns (positive: back in time).
    void pan(int pixels);
    // Follows the history when it grew: called by the window's timer.
    void refresh();
    // The visible range drawn on an image of the chart's size.
    QImage image();
    // The painter of the last paint or image, with its columns and scale.
    const HistoryPainter& painter() const { return painter_; }
    // What the pointer at `x` reads: its time and the column's readings.
    QString readout(int x) const;

    std::function<void(const QString&)> onPointer;
    std::function<void(bool)> onFollowing;

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    history::Millis timeAt(int x) const;
    void followNewest();

    const history::History& history_;
    std::function<history::DrawnLimits()> limits_;
    HistoryPainter painter_;
    HistoryRange range_;
    bool following_ = false;
    std::uint64_t seenRevision_ = 0; // of the history when the chart last followed it
    std::optional<QPoint> dragFrom_;
    HistoryRange dragRange_;
};

// The second window: the chart with its buttons (follow, all, save as PNG and as CSV) and the
// pointer's read-out. Its texts are in the context "HistoryWindow" for translation.
class HistoryWindow : public QWidget {
public:
    // `live`: the history grows, and the window starts following the last ten minutes.
    HistoryWindow(const history::History& history, std::function<history::DrawnLimits()> limits,
                  bool live, const QString& title = {});

    HistoryChart& chart() { return *chart_; }
    // Saves what is shown; returns the reason of a failure, empty on success.
    std::string savePng(const QString& path);
    std::string saveCsv(const QString& path);

private:
    void addShortcuts();
    void saveWith(const QString& filter, std::string (HistoryWindow::*save)(const QString&));

    const history::History& history_;
    HistoryChart* chart_;
    QLabel* readout_;
    QPushButton* follow_;
    QTimer refresh_;
};

} // namespace thermavik::widgets
