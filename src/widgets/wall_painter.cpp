/*
 * Paints one tile of a wall of boards: name, temperature, link state, age of the reading and a
 * small curve of recent history. paint() picks the background first, and the ink for the rest
 * follows from how dark that is. The text helpers only read the tile, while paintSparkline queries
 * the board's history into columns_ and scales the curve to what it finds. Details() builds a
 * separate multi-line text that paint() does not use.
 */
#include "widgets/wall_painter.h"

#include "widgets/history_painter.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace thermavik::widgets {

const QColor WallPainter::kNormal{255, 255, 255};
const QColor WallPainter::kStale{200, 200, 200};
const QColor WallPainter::kFault{230, 140, 0};

namespace {

// Looks the text up in the "Wall" context; without a translation Qt returns the text itself. A
// translation has to keep the %1 for the arg() calls to fill.
QString Tr(const char* text) {
    return QCoreApplication::translate("Wall", text);
}

constexpr int kPad = 10;
constexpr int kSparkHeight = 30;
const QColor kInk{30, 30, 30};
const QColor kSubtle{110, 110, 110};
const QColor kLinkOk{0, 140, 60};

// Stale and offline come before the alarm, so an old reading never keeps a tile in an alarm
// colour.
QColor Background(const wall::Tile& tile) {
    if (tile.stale || tile.offline) {
        return WallPainter::kStale;
    }
    switch (tile.alarm) {
    case app::Alarm::High:
        return HistoryPainter::kUpperLimit;
    case app::Alarm::Low:
        return HistoryPainter::kLowerLimit;
    case app::Alarm::None:
        break;
    }
    return WallPainter::kNormal;
}

QFont Sized(const QFont& base, int pixels, bool bold) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QString WallPainter::LinkWords(const wall::Tile& tile) {
    if (tile.offline) {
        return Tr("offline");
    }
    switch (tile.link) {
    case ui::LinkState::Ok:
        return Tr("ok");
    case ui::LinkState::Timeout:
        return Tr("timeout");
    case ui::LinkState::Sync:
        return Tr("sync");
    case ui::LinkState::Checksum:
        return Tr("checksum");
    case ui::LinkState::Closed:
        return Tr("closed");
    }
    return {};
}

// Divisions drop the remainder, and each unit starts at two of its own: 119 seconds read "119 s",
// 120 read "2 min", 7199 read "119 min" and 7200 read "2 h".
QString WallPainter::AgeText(history::Millis age) {
    const long long seconds = age / history::kSecond;
    if (seconds < 120) {
        return Tr("%1 s").arg(seconds);
    }
    if (seconds < 2 * 3600) {
        return Tr("%1 min").arg(seconds / 60);
    }
    return Tr("%1 h").arg(seconds / 3600);
}

// A sensor error wins even when the tile still holds a temperature.
QString WallPainter::TemperatureText(const wall::Tile& tile) {
    if (tile.sensorError) {
        return Tr("sensor error");
    }
    if (!tile.temperature) {
        return QStringLiteral("—");
    }
    return QString::number(*tile.temperature, 'f', 2) + Tr(" °C");
}

// The board must be set, but its state may be missing: then the text is the id alone.
QString WallPainter::Details(const wall::Tile& tile) {
    QStringList lines{QString::fromStdString(tile.board->id)};
    if (tile.board->state && !tile.board->state->port.empty()) {
        lines << Tr("port %1").arg(QString::fromStdString(tile.board->state->port));
    }
    // The conditional makes a temporary, empty when there is no state; binding it to a const
    // reference keeps it alive to the end of the function.
    const auto& quality = tile.board->state ? tile.board->state->quality : std::nullopt;
    if (quality) {
        // A figure that is not known leaves out its whole line. Known ones show four significant
        // digits, 12.3456 as "12.35".
        const auto line = [&lines](const char* text, const std::optional<double>& v) {
            if (v) {
                lines << Tr(text).arg(*v, 0, 'g', 4);
            }
        };
        line("%1 frames a second", quality->framesPerSecond);
        line("%1 checksum errors a minute", quality->checksumErrorsPerMinute);
        line("%1 sync errors a minute", quality->syncErrorsPerMinute);
        line("%1 s since the last reading", quality->secondsSinceReading);
        if (quality->degrading) {
            lines << Tr("the link is degrading");
        }
    }
    return lines.join('\n');
}

void WallPainter::paint(QPainter& p, const QRect& r, const wall::Tile& tile, history::Millis now) {
    const QColor back = Background(tile);
    // Lightness runs from 0 to 255. The stale grey has 200, so it keeps the dark ink.
    const bool dark = back.lightness() < 140;
    const QColor ink = dark ? QColor(Qt::white) : kInk;
    p.fillRect(r, back);
    // An offline or stale tile gets the thin grey border whatever its last link state or sensor
    // error was.
    const bool fault =
        !tile.offline && !tile.stale && (tile.link != ui::LinkState::Ok || tile.sensorError);
    p.setPen(QPen(fault ? kFault : QColor(160, 160, 160), fault ? 4 : 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect inner = r.adjusted(kPad, kPad - 2, -kPad, -kPad);
    const QFont base = p.font();
    p.setPen(ink);
    p.setFont(Sized(base, 15, true));
    // The name gives up 22 pixels when the mark drawn next in the same corner needs them.
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(QString::fromStdString(tile.name), Qt::ElideRight,
                                          inner.width() - (tile.degrading ? 22 : 0)));
    if (tile.degrading) {
        p.setPen(dark ? QColor(Qt::white) : kFault);
        p.drawText(inner, Qt::AlignRight | Qt::AlignTop, QStringLiteral("▼"));
    }
    p.setPen(ink);
    // The error words are longer than a number, so they take a smaller size in the same box.
    p.setFont(Sized(base, tile.sensorError ? 22 : 38, true));
    const QRect big(inner.left(), inner.top() + 20, inner.width(), 52);
    p.drawText(big, Qt::AlignLeft | Qt::AlignVCenter, TemperatureText(tile));
    p.setFont(Sized(base, 12, false));
    const QRect line(inner.left(), big.bottom() + 2, inner.width(), 16);
    // On a light background a stale tile whose link is Ok still shows its link word in green;
    // offline always takes the fault colour.
    p.setPen(dark ? ink : (tile.link == ui::LinkState::Ok && !tile.offline ? kLinkOk : kFault));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, LinkWords(tile));
    p.setPen(dark ? ink : kSubtle);
    if (tile.age) {
        p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, AgeText(*tile.age));
    }
    p.setFont(base);
    paintSparkline(p,
                   QRect(inner.left(), inner.bottom() - kSparkHeight, inner.width(), kSparkHeight),
                   tile, now, dark ? QColor(Qt::white) : HistoryPainter::kMean);
}

void WallPainter::paintSparkline(QPainter& p, const QRect& r, const wall::Tile& tile,
                                 history::Millis now, const QColor& ink) {
    const history::History& h = tile.board->history;
    if (h.empty() || r.width() < 2) {
        return;
    }
    // One column is asked for per pixel of width, so a column's index below is also its x offset.
    h.query(now - wall::kSparkSpan, now, r.width(), columns_);
    float low = 1e9F, high = -1e9F;
    for (const history::Column& c : columns_) {
        if (c.reading) {
            low = std::min(low, c.min);
            high = std::max(high, c.max);
        }
    }
    // The starting values are still crossed when no column held a reading, so there is nothing to
    // scale or draw.
    if (low > high) {
        return;
    }
    // At least half a degree fills the height: a flat curve does not divide by zero, and tiny
    // noise is not stretched to full size.
    const float span = std::max(high - low, 0.5F);
    const float middle = (high + low) / 2;
    // The range is centred on the middle. With readings from 20.0 to 20.1 the span is 0.5 and the
    // middle 20.05, so the box covers 19.8 to 20.3 and the curve stays near half height.
    const auto y = [&](float v) {
        return r.bottom() - double((v - (middle - span / 2)) / span) * (r.height() - 1);
    };
    QPainterPath path;
    bool drawing = false;
    for (int i = 0; i < int(columns_.size()); ++i) {
        const history::Column& c = columns_[std::size_t(i)];
        if (!c.reading) {
            // A column without a reading ends the stroke; the next reading starts a new one, so
            // gaps stay open instead of being bridged by a line.
            drawing = false;
            continue;
        }
        const QPointF point(r.left() + i, y(c.mean));
        drawing ? path.lineTo(point) : path.moveTo(point);
        drawing = true;
    }
    // Keeps the antialiasing and the pen from reaching whatever the caller paints next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5));
    p.drawPath(path);
    p.restore();
}

} // namespace thermavik::widgets
