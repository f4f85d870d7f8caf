// The window at a scale factor other than 1, as on a screen of high density. The scale is set
// before the application is made, which this executable has to itself.

#include "view_fixture.h"

#include <QImage>

namespace thermavik::widgets {
namespace {

class ScaledViewTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        qputenv("QT_SCALE_FACTOR", "2");
        ViewFixture::SetUp();
    }
};

TEST_F(ScaledViewTest, TheGrabbedWindowShowsTheChartAroundItsLabels) {
    ASSERT_EQ(view->devicePixelRatio(), 2.0);
    startOn(3);
    for (int n = 0; n < 5; ++n) {
        receive(At(25));
    }
    window.Timer1.tick(); // the maker's names over the chart
    view->syncNow();
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(729 * 2, 505 * 2));

    QWidget* chart = widget("ShiWenQXPicture");
    ASSERT_NE(chart, nullptr);
    const QRect chartArea(chart->mapTo(view.get(), QPoint(2, 2)), chart->size() - QSize(4, 4));
    // Every label over the chart, in the window's coordinates.
    QRegion labels;
    for (const QObject* child : chart->children()) {
        if (const auto* label = qobject_cast<const QWidget*>(child); label && label->isVisible()) {
            labels += QRect(chart->mapTo(view.get(), label->pos()), label->size());
        }
    }
    ASSERT_GT(labels.rectCount(), 3);
    // Outside the labels the chart shows its grid: a dark teal line every few pixels. A part
    // left unpainted is a black square.
    constexpr int kBlock = 12; // window pixels, more than a grid cell
    int blackBlocks = 0;
    for (int y = chartArea.top(); y + kBlock <= chartArea.bottom(); y += kBlock) {
        for (int x = chartArea.left(); x + kBlock <= chartArea.right(); x += kBlock) {
            const QRect block(x, y, kBlock, kBlock);
            if (labels.intersects(block.adjusted(-2, -2, 2, 2))) {
                continue;
            }
            bool black = true;
            for (int dy = 0; dy < kBlock * 2 && black; ++dy) {
                for (int dx = 0; dx < kBlock * 2 && black; ++dx) {
                    black = shot.pixel(x * 2 + dx, y * 2 + dy) == qRgb(0, 0, 0);
                }
            }
            blackBlocks += black;
        }
    }
    EXPECT_EQ(blackBlocks, 0);
}

} // namespace
} // namespace thermavik::widgets
