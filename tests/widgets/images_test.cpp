#include "widgets/images.h"

#include "support/qt_app.h"

#include <QFile>
#include <gtest/gtest.h>

namespace thermavik::widgets {
namespace {

TEST(WindowIcon, IsTheSvgIconAtEverySizeADesktopShows) {
    testing::QtApp();
    const QIcon icon = WindowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The thermometer stands on a transparent ground: its red bulb at the bottom, its
        // column up the middle, nothing in the corners.
        const auto at = [&](int x, int y) {
            return image.pixelColor(x * size / 32, y * size / 32).name().toStdString();
        };
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size - 1, 0).alpha(), 0);
        EXPECT_EQ(at(16, 25), "#dc1e1e");
        if (size >= 32) { // below that the column is narrower than a pixel
            EXPECT_EQ(at(16, 16), "#dc1e1e");
            EXPECT_EQ(at(16, 5), "#ffffff"); // the empty top of the tube
        }
    }
}

TEST(WindowIcon, ComesFromTheSvgTheDesktopEntryInstalls) {
    QFile resource(":/thermavik.svg");
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    QFile installed(THERMAVIK_ICON_SVG);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << THERMAVIK_ICON_SVG;
    EXPECT_EQ(resource.readAll(), installed.readAll());
}

} // namespace
} // namespace thermavik::widgets
