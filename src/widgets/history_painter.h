#pragma once

#include "history/axis.h"
#include "history/history.h"
#include "history/history_collector.h"

#include <QPainter>
#include <QRect>
#include <vector>

namespace thermavik::widgets {

// What a history chart shows: a time range and the limits to draw.
struct HistoryRange {
    history::Millis from = 0;
    history::Millis to = 1;
    history::Millis span() const { return to - from; }
};

// Paints a history chart with QPainter: the alarm and link-fault spans shaded, the grid with a
// time axis in local time that names its zone and a temperature axis scaled to the readings and
// the limits, the two limit lines, the readings' range of each pixel column as a band and their
// mean as a line. One column never loses a spike: its band reaches the highest reading in it.
class HistoryPainter {
public:
    void paint(QPainter& p, const QRect& area, const history::History& h, HistoryRange range,
               const history::DrawnLimits& limits);

    // The time zone the axis is in at `t`: "CET (UTC+01:00)", "UTC".
    static QString ZoneText(history::Millis t);
    // The plot inside the axes, for an area.
    static QRect PlotArea(const QRect& area);
    // The columns and the scale of the last paint, for the pointer's read-out.
    const std::vector<history::Column>& columns() const { return columns_; }
    const history::ValueAxis& valueAxis() const { return axis_; }

    // The colours, for the tests that look at what is drawn.
    static const QColor kBand;
    static const QColor kMean;
    static const QColor kAlarmShade;
    static const QColor kLinkShade;
    static const QColor kUpperLimit;
    static const QColor kLowerLimit;
    static const QColor kBackground;

private:
    int y(double value, const QRect& plot) const;
    void scale(const history::DrawnLimits& limits, const QRect& plot);
    void shade(QPainter& p, const QRect& plot) const;
    void grid(QPainter& p, const QRect& plot, HistoryRange range) const;
    void limitLines(QPainter& p, const QRect& plot, const history::DrawnLimits& limits) const;
    void readings(QPainter& p, const QRect& plot);

    std::vector<history::Column> columns_;
    history::ValueAxis axis_;
    std::vector<QLine> lines_;
    std::vector<QPoint> points_;
};

} // namespace thermavik::widgets
