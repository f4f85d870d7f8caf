/*
 * Checks where a second window is placed next to the main one, first as plain rectangle arithmetic
 * and then with real widgets. The table test feeds made-up screens and frames to PlaceBeside and
 * compares whole rectangles. The fixture test opens the history window through its launcher and
 * checks only overlap, so it doesn't depend on exact sizes.
 */
#include "widgets/window_placement.h"

#include "support/event_loop.h"
#include "support/monitor_fixture.h"
#include "support/qt_app.h"
#include "widgets/history_launcher.h"
#include "widgets/qt_view.h"

#include <QScreen>
#include <QWindow>

namespace thermavik::widgets {
namespace {

// The main window's frame at (x, y), and what of it must stay in sight: its temperature panel
// and its status frame, in its left column.
QRect Main(int x, int y) {
    return {x, y, 729, 505};
}
QRect Keep(const QRect& main) {
    // For a frame at x = 275 this spans 283 to 515; the placement expected beside it starts at
    // 520, a 4-pixel gap.
    return {main.left() + 8, main.top() + 8, 233, 240};
}

TEST(WindowPlacement, TheSecondWindowGoesBesideTheMainOneElseClearOfItsTemperatureAndStatus) {
    const QSize size(960, 540);
    const QSize minimum(430, 260);
    // The expected values leave 4 pixels between windows. With the main window at 595, the right
    // side offers 1920 - (595 + 729 + 4) = 592 and the left 595 - 4 = 591, so the right wins and
    // the width shrinks to 592, still above the minimum 430.
    const struct {
        const char* name;
        QRect area;
        QRect main;
        QRect placed;
    } cases[] = {
        {"room on the right", {0, 0, 1920, 1080}, Main(0, 100), {733, 100, 960, 540}},
        {"room on the left", {0, 0, 1920, 1080}, Main(1191, 100), {227, 100, 960, 540}},
        {"centred on a wide screen: narrower, on the wider side",
         {0, 0, 1920, 1080},
         Main(595, 287),
         {1328, 287, 592, 540}},
        {"centred on 1280x800: over the main window's chart",
         {0, 0, 1280, 800},
         Main(275, 147),
         {520, 147, 760, 540}},
        {"centred on 800x600", {0, 0, 800, 600}, Main(35, 47), {280, 47, 520, 540}},
        {"too narrow beside the temperature: below the status line",
         {0, 0, 560, 900},
         Main(0, 0),
         {0, 252, 560, 540}},
        {"no room anywhere: beside the temperature, over the screen's edge",
         {0, 0, 560, 400},
         Main(0, 0),
         {245, 0, 430, 400}},
        {"kept on the screen vertically", {0, 0, 1920, 1080}, Main(0, 700), {733, 540, 960, 540}},
        {"on a second screen", {1920, 0, 1920, 1040}, Main(1920, 0), {2653, 0, 960, 540}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceBeside(c.main, Keep(c.main), size, minimum, c.area), c.placed) << c.name;
    }
}

class HistoryPlacementTest : public testing::MonitorFixture {};

TEST_F(HistoryPlacementTest, TheHistoryWindowLeavesTheTemperatureAndTheStatusLineInSight) {
#ifdef _WIN32
    // The offscreen platform of Windows' Qt never exposes nor activates a window shown.
    GTEST_SKIP() << "no window is exposed offscreen on Windows";
#endif
    testing::QtApp();
    MainView view(window);
    view.show();
    // show() only requests the window; its position on the screen counts once it is exposed.
    ASSERT_TRUE(testing::SpinUntil(
        [&view] { return view.windowHandle() != nullptr && view.windowHandle()->isExposed(); }));
    history::History h;
    HistoryLauncher launcher(view, h, [] { return history::DrawnLimits{}; });
    launcher.open();
    const QRect placed = launcher.window()->frameGeometry();
    for (const char* name : {"室温Label1", "Frame4"}) {
        const auto* w = view.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(w, nullptr) << name;
        // A child's own geometry is relative to its parent, so it is mapped to the screen
        // coordinates frameGeometry() uses.
        const QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_FALSE(placed.intersects(shown)) << name << " is hidden";
    }
    // Without this, a window placed wholly off the screen would pass the overlap checks.
    EXPECT_TRUE(view.screen()->availableGeometry().intersects(placed));
}

} // namespace
} // namespace thermavik::widgets
