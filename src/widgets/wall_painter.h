#pragma once

#include "wall/wall_model.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

namespace thermavik::widgets {

// Draws one tile of the wall: the name, the temperature large, the alarm as the colour of the
// main window's limits, the link and the age of the reading, and the last ten minutes as a
// sparkline. Its texts are in the context "Wall" for translation.
class WallPainter {
public:
    static const QColor kNormal;
    static const QColor kStale;
    static const QColor kFault;

    void paint(QPainter& p, const QRect& r, const wall::Tile& tile, history::Millis now);

    // "ok", "timeout", ... in the user's language.
    static QString LinkWords(const wall::Tile& tile);
    // "3 s", "2 min", "5 h".
    static QString AgeText(history::Millis age);
    // The temperature as the tile shows it, or a dash.
    static QString TemperatureText(const wall::Tile& tile);
    // What hovering over the tile shows: the ID and the link's quality when it is known.
    static QString Details(const wall::Tile& tile);

private:
    void paintSparkline(QPainter& p, const QRect& r, const wall::Tile& tile, history::Millis now,
                        const QColor& ink);
    std::vector<history::Column> columns_;
};

} // namespace thermavik::widgets
