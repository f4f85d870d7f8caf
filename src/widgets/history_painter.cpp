#include "widgets/history_painter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

namespace thermavik::widgets {

const QColor HistoryPainter::kBand{150, 185, 235};
const QColor HistoryPainter::kMean{20, 60, 160};
const QColor HistoryPainter::kAlarmShade{255, 215, 215};
const QColor HistoryPainter::kLinkShade{215, 215, 215};
const QColor HistoryPainter::kUpperLimit{200, 0, 0};
const QColor HistoryPainter::kLowerLimit{0, 110, 200};
const QColor HistoryPainter::kBackground{255, 255, 255};

namespace {

constexpr int kLeftMargin = 52;
constexpr int kRightMargin = 14;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 36;
constexpr int kTimeTickSpacing = 90; // pixels
constexpr int kValueTickSpacing = 36;
const QColor kGrid{232, 232, 232};
const QColor kAxisText{60, 60, 60};

QString TimeLabel(history::Millis t, history::Millis step) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
    constexpr history::Millis kMinute = 60 * history::kSecond;
    constexpr history::Millis kDay = 24 * 60 * kMinute;
    if (step >= kDay) {
        return local.toString("ddd d MMM");
    }
    return local.toString(step >= kMinute ? "HH:mm" : "HH:mm:ss");
}

} // namespace

QString HistoryPainter::ZoneText(history::Millis t) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
    const int offset = local.offsetFromUtc();
    QString utc = QStringLiteral("UTC");
    if (offset != 0) {
        const int minutes = std::abs(offset) / 60;
        utc += QStringLiteral("%1%2:%3")
                   .arg(offset < 0 ? '-' : '+')
                   .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                   .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    // A zone without a name of its own is called by its offset ("+03", "UTC", "GMT").
    const QString name = local.timeZoneAbbreviation();
    if (name.isEmpty() || !name.at(0).isLetter() || name.startsWith(QLatin1String("UTC")) ||
        name.startsWith(QLatin1String("GMT"))) {
        return utc;
    }
    return name + QStringLiteral(" (") + utc + QStringLiteral(")");
}

QRect HistoryPainter::PlotArea(const QRect& area) {
    return area.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

void HistoryPainter::paint(QPainter& p, const QRect& area, const history::History& h,
                           HistoryRange range, const history::DrawnLimits& limits) {
    p.fillRect(area, kBackground);
    const QRect plot = PlotArea(area);
    if (plot.width() <= 0 || plot.height() <= 0) {
        return;
    }
    h.query(range.from, range.to, plot.width(), columns_);
    scale(limits, plot);
    shade(p, plot);
    grid(p, plot, range);
    limitLines(p, plot, limits);
    readings(p, plot);
    p.setPen(kAxisText);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

void HistoryPainter::scale(const history::DrawnLimits& limits, const QRect& plot) {
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const history::Column& c : columns_) {
        if (c.reading) {
            low = std::min<double>(low, c.min);
            high = std::max<double>(high, c.max);
        }
    }
    // The limits stay in sight, so that a reading is always seen against them.
    for (const auto& limit : {limits.upper, limits.lower}) {
        if (limit) {
            low = std::min(low, *limit);
            high = std::max(high, *limit);
        }
    }
    axis_ = history::ValueAxisFor(low, high, plot.height(), kValueTickSpacing);
}

int HistoryPainter::y(double value, const QRect& plot) const {
    const double f = (value - axis_.low) / (axis_.high - axis_.low);
    return plot.bottom() - int(std::lround(f * (plot.height() - 1)));
}

void HistoryPainter::shade(QPainter& p, const QRect& plot) const {
    // Runs of columns in one state, a rectangle each.
    auto spans = [&](auto holds, const QBrush& brush) {
        const int n = int(columns_.size());
        for (int i = 0; i < n;) {
            if (!holds(columns_[std::size_t(i)])) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && holds(columns_[std::size_t(j)])) {
                ++j;
            }
            p.fillRect(QRect(plot.left() + i, plot.top(), j - i, plot.height()), brush);
            i = j;
        }
    };
    spans([](const history::Column& c) { return c.linkFault; }, kLinkShade);
    spans([](const history::Column& c) { return c.alarm; }, kAlarmShade);
}

void HistoryPainter::grid(QPainter& p, const QRect& plot, HistoryRange range) const {
    const QFontMetrics fm(p.font());
    p.setPen(kGrid);
    const int utcOffset = QDateTime::fromMSecsSinceEpoch(range.from).offsetFromUtc();
    const history::TimeTicks ticks =
        history::TimeTicksFor(range.from, range.to, plot.width(), kTimeTickSpacing, utcOffset);
    // The zone of the times, at the right end of the dates' line; a date that would run into
    // it is left out.
    const QString zone = ZoneText(range.from);
    const int zoneLeft = plot.right() + 10 - fm.horizontalAdvance(zone);
    p.setPen(kAxisText);
    p.drawText(zoneLeft, plot.bottom() + 6 + fm.height() + fm.ascent(), zone);
    QDate lastDate;
    for (const history::Millis t : ticks.at) {
        const int x = plot.left() + int(double(t - range.from) * plot.width() / range.span());
        p.setPen(kGrid);
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(kAxisText);
        p.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        // Centred under its tick, but kept inside the chart.
        const auto text = [&](const QString& label, int line) {
            const int w = fm.horizontalAdvance(label);
            const int left = std::clamp(x - w / 2, 0, std::max(0, plot.right() + 10 - w));
            if (line == 0 || left + w + fm.averageCharWidth() < zoneLeft) {
                p.drawText(left, plot.bottom() + 6 + line * fm.height() + fm.ascent(), label);
            }
        };
        text(TimeLabel(t, ticks.step), 0);
        // The date under the first tick and under each new day's.
        const QDate date = QDateTime::fromMSecsSinceEpoch(t).date();
        if (date != lastDate && ticks.step < 24 * 3600 * history::kSecond) {
            text(date.toString("yyyy-MM-dd"), 1);
        }
        lastDate = date;
    }
    for (double v = axis_.low; v <= axis_.high + axis_.step / 2; v += axis_.step) {
        const int yy = y(v, plot);
        p.setPen(kGrid);
        p.drawLine(plot.left(), yy, plot.right(), yy);
        p.setPen(kAxisText);
        const QString label = QString::number(v, 'f', axis_.step < 1 ? 1 : 0);
        p.drawText(plot.left() - 6 - fm.horizontalAdvance(label), yy + fm.ascent() / 2, label);
    }
    p.save();
    p.translate(12, plot.center().y());
    p.rotate(-90);
    const QString unit = QCoreApplication::translate("HistoryWindow", "°C");
    p.drawText(-fm.horizontalAdvance(unit) / 2, 0, unit);
    p.restore();
}

void HistoryPainter::limitLines(QPainter& p, const QRect& plot,
                                const history::DrawnLimits& limits) const {
    const auto line = [&](const std::optional<double>& limit, const QColor& colour) {
        if (!limit) {
            return;
        }
        p.setPen(QPen(colour, 1, Qt::DashLine));
        const int yy = y(*limit, plot);
        p.drawLine(plot.left(), yy, plot.right(), yy);
    };
    line(limits.upper, kUpperLimit);
    line(limits.lower, kLowerLimit);
}

void HistoryPainter::readings(QPainter& p, const QRect& plot) {
    lines_.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const history::Column& c = columns_[i];
        if (c.reading) {
            const int x = plot.left() + int(i);
            lines_.emplace_back(x, y(c.max, plot), x, y(c.min, plot));
        }
    }
    p.setPen(QPen(kBand, 1));
    p.drawLines(lines_.data(), int(lines_.size()));
    // The mean, broken where there is no reading.
    p.setPen(QPen(kMean, 1));
    const auto flush = [&] {
        if (points_.size() == 1) {
            p.drawPoint(points_.front());
        } else if (points_.size() > 1) {
            p.drawPolyline(points_.data(), int(points_.size()));
        }
        points_.clear();
    };
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const history::Column& c = columns_[i];
        if (!c.reading) {
            flush();
            continue;
        }
        points_.emplace_back(plot.left() + int(i), y(c.mean, plot));
    }
    flush();
}

} // namespace thermavik::widgets
