#include "widgets/wall_view.h"

#include "support/qt_app.h"
#include "widgets/history_painter.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace thermavik::widgets {
namespace {

constexpr history::Millis kNow = 1'767'000'000'000;

wall::BoardUpdate State(const std::string& id, double temperature,
                        app::Alarm alarm = app::Alarm::None) {
    wall::BoardUpdate u;
    u.id = id;
    u.temperature = temperature;
    u.reading = true;
    u.alarm = alarm;
    return u;
}

class WallViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(2 * WallView::kTile.width() + 3 * WallView::kGap, 600);
        for (const char* id : {"A1", "B2", "C3"}) {
            model.update(State(id, 22), now);
        }
        view.refresh();
    }
    // The colour inside a tile, clear of its texts: its bottom left corner.
    QColor Inside(int index) {
        const QImage image = view.grab().toImage();
        const QRect r = view.tileRect(index);
        return image.pixelColor(r.left() + 3, r.bottom() - 3);
    }

    QApplication& app = testing::QtApp(); // before any widget
    history::Millis now = kNow;
    wall::WallModel model{{}, {}};
    WallView view{model, [this] { return now; }};
};

TEST_F(WallViewTest, TilesReflowWithTheWidth) {
    EXPECT_EQ(view.tileRect(1).top(), view.tileRect(0).top());
    EXPECT_GT(view.tileRect(2).top(), view.tileRect(0).top());
    view.resize(3 * WallView::kTile.width() + 4 * WallView::kGap, 600);
    EXPECT_EQ(view.tileRect(2).top(), view.tileRect(0).top());
    EXPECT_EQ(view.indexAt(view.tileRect(2).center()), 2);
}

TEST_F(WallViewTest, AnAlarmColoursItsTileAndMovesItFirst) {
    EXPECT_EQ(Inside(0), WallPainter::kNormal);
    model.update(State("C3", 12, app::Alarm::Low), now);
    view.refresh();
    EXPECT_EQ(view.tiles().front().board->id, "C3");
    EXPECT_EQ(Inside(0), HistoryPainter::kLowerLimit);
    model.update(State("B2", 35, app::Alarm::High), now);
    view.refresh();
    EXPECT_EQ(Inside(0), HistoryPainter::kUpperLimit);
}

TEST_F(WallViewTest, RepaintsOnlyTheTilesThatChanged) {
    view.refresh();
    EXPECT_EQ(view.lastRepainted(), 0);
    model.update(State("B2", 23), now);
    view.refresh();
    EXPECT_EQ(view.lastRepainted(), 1);
    now += wall::kExpireAfter; // every tile's age changes, and each goes grey
    view.refresh();
    EXPECT_EQ(view.lastRepainted(), 3);
    EXPECT_EQ(Inside(0), WallPainter::kStale);
}

// A full wall forgets the board gone longest (A1) for a new one, which moves the tiles after it;
// a click before the next paint still opens the board the user saw under the pointer, and the
// tile of the board forgotten opens nothing.
TEST_F(WallViewTest, AClickOpensTheBoardPaintedUnderThePointerAfterOneIsForgotten) {
    for (std::size_t i = 0; model.boards() < wall::kMostBoards; ++i) {
        model.update(State("N" + std::to_string(i), 22), now + 1);
    }
    model.update(State("B2", 22), now + 1);
    model.update(State("C3", 22), now + 1);
    view.refresh();
    view.grab(QRect(QPoint(0, 0), QSize(view.width(), 600))); // what the user sees
    model.update(State("Z9", 22), now + 2 * wall::kForgetAfter);
    ASSERT_EQ(model.board("A1"), nullptr);
    std::vector<std::string> opened;
    view.onOpen = [&opened](const std::string& id) { opened.push_back(id); };
    for (int tile = 0; tile < 3; ++tile) {
        const QPointF at = view.tileRect(tile).center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"B2", "C3"}));
}

} // namespace
} // namespace thermavik::widgets

namespace thermavik::widgets {
namespace {

TEST(WallPainterDetails, TheLinksQualityShowsOnHoverWhenTheMonitorSentIt) {
    wall::Board board;
    board.id = "28AA000000000001";
    wall::BoardUpdate state;
    state.port = "COM3";
    state.quality = wall::LinkQuality{};
    state.quality->framesPerSecond = 71.5;
    state.quality->checksumErrorsPerMinute = 4;
    state.quality->degrading = true;
    board.state = state;
    wall::Tile tile;
    tile.board = &board;
    EXPECT_EQ(WallPainter::Details(tile).toStdString(),
              "28AA000000000001\nport COM3\n71.5 frames a second\n4 checksum errors a minute\n"
              "the link is degrading");
    board.state->quality.reset(); // an older monitor: no such keys
    EXPECT_EQ(WallPainter::Details(tile).toStdString(), "28AA000000000001\nport COM3");
}

} // namespace
} // namespace thermavik::widgets
