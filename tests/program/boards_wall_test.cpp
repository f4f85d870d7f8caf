// The wall of the monitor's own boards, offscreen, on the whole monitor of one board.

#include "program/boards_wall.h"

#include "outputs/outputs_fixture.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QTimer>

namespace thermavik::program {
namespace {

constexpr char kBoard[] = "280AC53E0400009B";
// How long the test waits for the event loop to end before it says it did not.
constexpr int kGuardMs = 5000;

class BoardsWallTest : public testing::OutputsFixture {
protected:
    QApplication& qt = testing::QtApp();
    Options options;
    std::unique_ptr<BoardsWall> wall = std::make_unique<BoardsWall>(options, "lab-pc-4711");
};

TEST_F(BoardsWallTest, ATileOpensItsMonitorsHistoryAndClosingTheWallEndsTheProgram) {
    app.observe(wall->source().follow(clocks));
    startOn(3);
    for (int i = 0; i < 150; ++i) {
        frame(25);
    }
    // The window of the board's tile is on the history its monitor gathered.
    const history::History* own = wall->source().historyOf(kBoard);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(wall->window().historyOf);
    EXPECT_EQ(wall->window().historyOf(kBoard), own);
    wall->show();
    wall->window().openHistory(kBoard);
    int histories = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        histories += w->isVisible() && w != &wall->window();
    }
    EXPECT_EQ(histories, 1);

    // Closing the wall ends the event loop though the history window is still open.
    bool ended = true;
    QTimer::singleShot(0, &wall->window(), [this] { wall->window().close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&ended] {
        ended = false;
        QCoreApplication::exit(1);
    });
    guard.start(kGuardMs);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(ended);
}

// With a record of each board under its name, a tile opens the board's own record: a name no
// file of a board has (one that could lead out of the folder) opens none.
TEST_F(BoardsWallTest, ATileOfABoardRecordedUnderItsNameOpensItsRecord) {
    EXPECT_FALSE(wall->window().recordOf);
    Options recorded;
    recorded.record = "/var/lab/{board}.csv";
    BoardsWall named(recorded, "lab-pc-4711");
    ASSERT_TRUE(named.window().recordOf);
    EXPECT_EQ(named.window().recordOf(kBoard), "/var/lab/280AC53E0400009B.csv");
    EXPECT_EQ(named.window().recordOf("dev_pts_3"), "/var/lab/dev_pts_3.csv");
    for (const char* id : {"..", "../etc", "a/b", ".hidden", ""}) {
        EXPECT_EQ(named.window().recordOf(id), "") << id;
    }
    recorded.record = "/var/lab/all.csv";
    EXPECT_FALSE(BoardsWall(recorded, "lab-pc-4711").window().recordOf);
}

} // namespace
} // namespace thermavik::program
