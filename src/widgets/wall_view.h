#pragma once

#include "wall/wall_model.h"
#include "widgets/wall_painter.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace thermavik::widgets {

// The tiles of the wall on one widget, drawn with one painter. The tiles reflow with the
// widget's width; refresh() looks at the model again and repaints only the tiles whose look
// changed (or all of them when the order did).
class WallView : public QWidget {
public:
    static constexpr QSize kTile{236, 156};
    static constexpr int kGap = 8;

    WallView(const wall::WallModel& model, std::function<history::Millis()> now,
             QWidget* parent = nullptr);

    void refresh();
    // The tiles as the model has them now: looked at again first when a board was forgotten
    // since, as a tile points at its board.
    const std::vector<wall::Tile>& tiles() {
        lookAgainIfForgotten();
        return tiles_;
    }
    // The tile at a point of the widget, or -1.
    int indexAt(QPoint point) const;
    QRect tileRect(int index) const;
    // How many tiles were repainted by the last refresh (all of them after a reorder).
    int lastRepainted() const { return repainted_; }

    // A click on a tile: the board's ID.
    std::function<void(const std::string&)> onOpen;
    // Told of every tile drawn, with the temperature it shows, for measuring (empty: nothing).
    std::function<void(const wall::Tile&, const QString&)> onPaintTile;
    std::function<void()> onPainted; // after each paint

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    int columns() const;
    static QRect RectIn(int index, int columns);
    // The board whose tile the last paint drew at a point, whether the wall still knows it or
    // not; empty for none.
    std::string paintedAt(QPoint point) const;
    void fitHeight();
    static std::string LookOf(const wall::Tile& tile);
    // Looks again when the model forgot a board since the last look: a tile held may point
    // to it.
    void lookAgainIfForgotten();

    const wall::WallModel& model_;
    std::function<history::Millis()> now_;
    WallPainter painter_;
    std::vector<wall::Tile> tiles_;
    std::vector<std::string> looks_;
    history::Millis paintedAt_ = 0;
    int repainted_ = 0;
    std::uint64_t forgottenSeen_ = 0; // the model's count of forgotten boards at the last look
    // The layout the last paint showed, which a click is mapped onto: the boards in the order
    // of their tiles, and the columns.
    std::vector<std::string> paintedIds_;
    int paintedColumns_ = 1;
    bool reordered_ = true; // since the last paint
};

} // namespace thermavik::widgets
