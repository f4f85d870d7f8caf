#include "widgets/wall_window.h"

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
                          return history::Limits{30, 18};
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

} // namespace
} // namespace thermavik::widgets
