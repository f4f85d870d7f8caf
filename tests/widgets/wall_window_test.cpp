#include "widgets/wall_window.h"

#include "core/diagnostics.h"
#include "support/files.h"
#include "support/qt_app.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace thermavik::widgets {
namespace {

constexpr history::Millis kNow = 1'767'000'000'000;

class WallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* id : {"28AA000000000001", "28BB000000000002"}) {
            wall::BoardUpdate u;
            u.id = id;
            u.temperature = 22;
            u.reading = true;
            model.update(u, kNow);
        }
        window.show();
        window.refresh();
    }

    QApplication& app = testing::QtApp(); // before any widget
    wall::WallModel model{{}, {}};
    WallWindow window{model, [] { return kNow; },
                      [] {
                          return history::DrawnLimits{30, 18};
                      },
                      "mqtt://broker/lab"};
};

TEST_F(WallWindowTest, TheFilterBoxNarrowsTheTilesToTheMatchingBoards) {
    ASSERT_EQ(window.view().tiles().size(), 2u);
    QTest::keyClicks(&window.filter(), "bb");
    ASSERT_EQ(window.view().tiles().size(), 1u);
    EXPECT_EQ(window.view().tiles().front().board->id, "28BB000000000002");
    window.filter().clear();
    EXPECT_EQ(window.view().tiles().size(), 2u);
}

TEST_F(WallWindowTest, F11ShowsTheWallFullScreenAndBack) {
    QTest::keyClick(&window.filter(), Qt::Key_F11);
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    QTest::keyClick(&window.filter(), Qt::Key_F11);
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
}

TEST_F(WallWindowTest, AClickOnATileOpensThatBoardsHistory) {
    const QRect second = window.view().tileRect(1);
    QCoreApplication::processEvents(); // the tiles painted: a click opens what the user sees
    QTest::mouseClick(&window.view(), Qt::LeftButton, {}, second.center());
    QCoreApplication::processEvents();
    const auto shown = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle().contains("28BB000000000002")) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(shown());
}

struct Said : core::ReportSink {
    std::vector<std::string> lines;
    void keep(std::string_view line) override { lines.emplace_back(line); }
};

// A board with a record of its own opens it; one whose record cannot be read (a link at its
// name) shows what the wall gathered, said once.
TEST_F(WallWindowTest, AClickOpensTheBoardsRecordWhenItCanBeRead) {
    const std::string a = "28AA000000000001", b = "28BB000000000002";
    testing::TempDir dir;
    const std::string row = ",25.5000,28 BB,ok,none,ok,COM3,\r\n";
    testing::WriteBytes(dir.path() / (b + ".csv"),
                        "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n"
                        "2026-01-01T00:00:00.000Z" +
                            row + "2026-01-01T00:00:09.000Z" + row);
    std::filesystem::create_symlink(dir.path() / (b + ".csv"), dir.path() / (a + ".csv"));
    window.recordOf = [&dir](const std::string& id) {
        return (dir.path() / (id + ".csv")).string();
    };
    Said said;
    const core::KeepReports keeping(said);
    window.openHistory(a);
    window.openHistory(b);
    window.openHistory(a);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* history = dynamic_cast<HistoryWindow*>(w);
        if (history == nullptr || !history->isVisible()) {
            continue;
        }
        history->chart().showAll();
        const bool recorded = w->windowTitle().contains(QString::fromStdString(b + ".csv"));
        EXPECT_EQ(recorded, w->windowTitle().startsWith(QString::fromStdString(b)));
        EXPECT_EQ(history->chart().range().from == 1'767'225'600'000, recorded);
    }
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_NE(said.lines.front().find(a + ".csv: cannot be read: "), std::string::npos);
    EXPECT_NE(said.lines.front().find("shows what the wall gathered"), std::string::npos);
}

bool HistoryWindowOf(const std::string& id) {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&id](const QWidget* w) {
        return w->windowTitle().contains(QString::fromStdString(id));
    });
}

// A full wall forgets a board gone silent to make room, and its closed history window with it;
// a board whose history window is open stays.
TEST_F(WallWindowTest, AFullWallKeepsTheBoardOfAnOpenHistoryAndForgetsAClosedOnesWindow) {
    const std::string a = "28AA000000000001", b = "28BB000000000002";
    window.openHistory(a);
    window.openHistory(b);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle().contains(QString::fromStdString(a))) {
            w->close();
        }
    }
    const history::Millis later = kNow + 2 * wall::kForgetAfter;
    wall::BoardUpdate u;
    u.temperature = 22;
    u.reading = true;
    for (std::size_t i = model.boards(); i < wall::kMostBoards + 2; ++i) {
        u.id = "N" + std::to_string(i);
        model.update(u, later);
    }
    EXPECT_EQ(model.board(a), nullptr);
    EXPECT_FALSE(HistoryWindowOf(a));
    EXPECT_NE(model.board(b), nullptr);
    EXPECT_TRUE(HistoryWindowOf(b));
    QTest::mouseClick(&window.view(), Qt::LeftButton, {}, window.view().tileRect(0).center());
    for (const wall::Tile& tile : window.view().tiles()) {
        EXPECT_NE(tile.board->id, a);
    }
}

} // namespace
} // namespace thermavik::widgets
