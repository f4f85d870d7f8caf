#include "widgets/qt_view.h"

#include "ui/trend_chart.h"
#include "view_fixture.h"
#include "widgets/label_widget.h"

#include <QAccessible>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

namespace thermavik::widgets {
namespace {

class QtViewTest : public testing::ViewFixture {
protected:
    static QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    std::string shown(const std::string& label) const {
        return static_cast<widgets::LabelWidget*>(widget(label))->shownText().toStdString();
    }
};

// The offscreen platform, as Windows, knows the frame by the window's first show: the frame is
// centred, not the client area. It stays where it is at a later show.
TEST_F(QtViewTest, TheFrameKnownAtTheFirstShowIsCentredOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = view->frameGeometry();
    ASSERT_NE(frame.size(), view->size()) << "this platform draws no frame";
    EXPECT_LE(std::abs(2 * frame.x() + frame.width() - 2 * area.x() - area.width()), 1);
    EXPECT_LE(std::abs(2 * frame.y() + frame.height() - 2 * area.y() - area.height()), 1);
    view->move(frame.topLeft() + QPoint(10, 10));
    view->hide();
    view->show();
    EXPECT_EQ(view->frameGeometry().topLeft(), frame.topLeft() + QPoint(10, 10));
}

TEST_F(QtViewTest, EveryControlStandsInItsPlaceInsideItsContainer) {
    EXPECT_EQ(view->size(), QSize(729, 505));
    EXPECT_FALSE(view->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(view->content()->parentWidget(), view.get());
    EXPECT_EQ(view->content()->geometry(), view->rect());
    for (const core::Control* c : window.controls()) {
        if (c->kind() == core::ControlKind::Timer) {
            continue;
        }
        SCOPED_TRACE(c->name());
        QWidget* w = widget(c->name());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), QPoint(c->left / 15, c->topTwips / 15));
        QWidget* expectedParent = c->container() ? widget(c->container()->name()) : view->content();
        EXPECT_EQ(w->parentWidget(), expectedParent);
        if (c->handCursor) {
            EXPECT_EQ(w->cursor().shape(), Qt::PointingHandCursor);
        }
    }
    view->resize(900, 700);
    EXPECT_EQ(widget("Frame1")->pos(), QPoint(240, 8)) << "nothing moves on resize";
}

TEST_F(QtViewTest, ALargerWindowShowsTheLayoutInItsCentre) {
    const QSize normal = view->size();
    const QPoint frameAt = widget("Frame1")->mapTo(view.get(), QPoint(0, 0));
    view->resize(normal * 2);
    const QPoint offset((normal.width() * 2 - normal.width()) / 2,
                        (normal.height() * 2 - normal.height()) / 2);
    EXPECT_EQ(widget("Frame1")->mapTo(view.get(), QPoint(0, 0)), frameAt + offset);
    EXPECT_EQ(widget("comdk")->mapTo(view.get(), QPoint(0, 0)),
              QPoint(window.comdk.left / 15, window.comdk.topTwips / 15) + offset);
    // The controls keep their places in the layout, as the state file gives them.
    EXPECT_EQ(widget("Frame1")->pos(), QPoint(240, 8));

    view->resize(normal);
    EXPECT_EQ(widget("Frame1")->mapTo(view.get(), QPoint(0, 0)), frameAt);
    view->resize(normal / 2);
    EXPECT_EQ(widget("Frame1")->mapTo(view.get(), QPoint(0, 0)), frameAt)
        << "a smaller window shows the layout's top left";
}

TEST_F(QtViewTest, ChineseCaptionsHaveRealGlyphsInTheirFaces) {
    const std::u32string texts[] = {U"采集系统：通信端口：波特率上限温度下限传感器实时数据",
                                    U"系统状态动态数据实时温度曲线继电器室温℃",
                                    U"警告，高温报警！低温已联机正常通信中断未联机出错"};
    for (const char* face : {"宋体", "新宋体", "楷体_GB2312"}) {
        const QFontMetrics metrics(ToQFont({face, 12, true, 134}));
        for (const auto& text : texts) {
            for (const char32_t ch : text) {
                EXPECT_TRUE(metrics.inFontUcs4(ch))
                    << face << " lacks U+" << std::hex << std::uint32_t(ch);
            }
        }
    }
    const QImage shot = view->grab().toImage();
    // "动态数据" in purple on the frame's top edge, "采集系统：" in teal inside it.
    int purple = 0, teal = 0;
    for (int y = 56; y < 92; ++y) {
        for (int x = 12; x < 80; ++x) {
            const QColor c = Pixel(shot, x, y);
            purple += c.red() - c.green() > 40 && c.blue() - c.green() > 40;
            teal += c.green() - c.red() > 40 && c.blue() - c.red() > 40;
        }
    }
    EXPECT_GT(purple, 20);
    EXPECT_GT(teal, 20);
}

TEST_F(QtViewTest, TheChartIsPaintedWhereTheScalePutsIt) {
    startOn(3);
    receive(At(25));
    QWidget* chart = widget("ShiWenQXPicture");
    ASSERT_NE(chart, nullptr);
    const QImage image = chart->grab().toImage();
    ASSERT_EQ(image.size(), QSize(465, 465));
    // Inner area 463 x 463 inside a 1-pixel border; y 320000 at the top, 160000 at the bottom.
    auto row = [](double y) { return 1 + int(std::lround((y - 320000) * 462 / -160000.0)); };
    auto column = [](double x) { return 1 + int(std::lround((x - 1) * 462 / 299.0)); };
    const int between = column(7.5); // off the vertical grid lines
    EXPECT_EQ(Pixel(image, between, row(300000)), QColor(128, 0, 0)) << "upper limit, maroon";
    EXPECT_EQ(Pixel(image, between, row(180000)), QColor(128, 0, 0)) << "lower limit, maroon";
    EXPECT_EQ(Pixel(image, between, row(250000)), QColor(255, 255, 0)) << "the curve, yellow";
    EXPECT_EQ(Pixel(image, between, row(200000)), QColor(0, 64, 64)) << "a grid line, dark teal";
    EXPECT_EQ(Pixel(image, column(10), row(251000)), QColor(0, 64, 64)) << "a vertical grid line";
    EXPECT_EQ(Pixel(image, between, row(251000)), QColor(0, 0, 0)) << "black between lines";

    // The legend stands over the chart.
    auto* legend = view->findChild<QLabel*>("Label4");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->text().toStdString(), "25.0000 ℃");
    EXPECT_TRUE(legend->isVisible());

    // An erased chart repaints black.
    window.Timer1.tick();
    s.SumErrCount = 8;
    window.Timer1.tick();
    const QImage erased = chart->grab().toImage();
    EXPECT_EQ(Pixel(erased, between, row(300000)), QColor(0, 0, 0));
}

TEST_F(QtViewTest, TheChartPaintedAroundLabelsOverItLooksAsPaintedWhole) {
    startOn(3);
    QWidget* chart = widget("ShiWenQXPicture");
    ASSERT_NE(chart, nullptr);
    // Labels over the chart cut holes into the area it repaints; each hole's edges cut the
    // curve's lines somewhere else.
    const QRegion fewHoles = QRegion(chart->rect()) - QRegion(100, 100, 80, 30) -
                             QRegion(300, 250, 60, 40) - QRegion(0, 400, 465, 10);
    QRegion manyHoles(chart->rect());
    for (int i = 0; i < 40; ++i) {
        manyHoles -= QRegion((i * 97) % 440, (i * 61) % 440, 7 + i % 23, 5 + (i * 7) % 31);
    }
    struct Case {
        const char* name;
        std::function<telemetry::FrameFields(int)> frame;
        QRegion around;
    };
    const Case cases[] = {
        {"jumps", [](int n) { return At(20 + n % 9, n % 16); }, fewHoles},
        {"jumps, many holes", [](int n) { return At(20 + n % 9, n % 16); }, manyHoles},
        {"steep swings past the limits (a red curve)",
         [](int n) { return At(n % 2 ? 31 : 17, (n * 5) % 16); }, manyHoles},
        {"a slow wave", [](int n) { return At(24 + (n / 16) % 3, n % 16); }, manyHoles},
    };
    for (const Case& c : cases) {
        for (int n = 0; n < 40; ++n) {
            receive(c.frame(n));
        }
        ASSERT_GT(c.around.rectCount(), 1) << c.name;
        QImage whole(chart->size(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        chart->render(&whole);
        QImage parts(chart->size(), QImage::Format_RGB32);
        parts.fill(Qt::white);
        chart->render(&parts, QPoint(), c.around);
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const bool painted = c.around.contains(QPoint(x, y));
                differing += painted ? parts.pixel(x, y) != whole.pixel(x, y)
                                     : parts.pixel(x, y) != QColor(Qt::white).rgb();
            }
        }
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST_F(QtViewTest, TheScreenRepaintedInPartsFrameAfterFrameIsTheWholeDrawing) {
    startOn(3);
    struct Case {
        const char* name;
        std::function<telemetry::FrameFields(int)> frame;
    };
    const Case cases[] = {
        {"a last-bit noise", [](int n) { return At(25, (n * 7) % 3 == 0 ? 1 : 0); }},
        {"a wave", [](int n) { return At(20 + (n / 16) % 9, n % 16); }},
        {"swings past the limits", [](int n) { return At(n % 5 ? 26 : 31, n % 16); }},
        // Steep lines, far from the rows of the curve around them.
        {"a lone spike", [](int n) { return At(n % 30 == 7 ? 31 : 25); }},
    };
    QWidget* chart = widget("ShiWenQXPicture");
    ASSERT_NE(chart, nullptr);
    for (const Case& c : cases) {
        for (int n = 0; n < 60; ++n) {
            receive(c.frame(n));
            view->syncNow();
            QCoreApplication::processEvents(); // paints only what this frame changed
            // What the window's own store holds, against the whole window painted anew: a
            // pixel left out of a repaint is mended by a later one only by chance.
            QImage shown, whole;
            auto grab = [&] {
                shown = view->screen()
                            ->grabWindow(view->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
                whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            };
            grab();
            // The blink timer runs in real time: a tick meanwhile has its repaint posted for
            // the next turn of the event loop, which is let through. A pixel a repaint left out
            // stays as it is.
            for (int turn = 0; turn < 3 && shown != whole; ++turn) {
                view->syncNow();
                QCoreApplication::processEvents();
                grab();
            }
            ASSERT_EQ(shown.size(), whole.size()) << c.name;
            if (shown != whole) {
                int differing = 0;
                for (int y = 0; y < whole.height(); ++y) {
                    for (int x = 0; x < whole.width(); ++x) {
                        differing += shown.pixel(x, y) != whole.pixel(x, y);
                    }
                }
                FAIL() << c.name << ", frame " << n << ": " << differing << " pixels differ";
            }
        }
    }
}

// A drain shows its frame when one is due, and leaves one further away to the frame timer.
TEST_F(QtViewTest, AFrameDueAtADrainIsShownWithItAndAnotherWaits) {
    startOn(3);
    view->setFrameInterval(60 * 1000);
    int frames = 0;
    view->frameShown = [&] { ++frames; };
    receive(At(21));
    view->sync();
    view->showFrameDueWithin(5);
    EXPECT_EQ(frames, 1) << "the first change is shown at once";
    EXPECT_EQ(shown("shiwenLabel3"), "21.0000");

    receive(At(22));
    view->sync();
    view->showFrameDueWithin(5);
    EXPECT_EQ(frames, 1) << "the next frame is a minute away";
    view->showFrameDueWithin(60 * 1000);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(shown("shiwenLabel3"), "22.0000");
    view->showFrameDueWithin(60 * 1000);
    EXPECT_EQ(frames, 2) << "nothing pending, nothing shown";
}

TEST_F(QtViewTest, ACaptionShownAgainLooksAndReadsAsWhenItWasFirstShown) {
    startOn(3);
    auto* legend = view->findChild<widgets::LabelWidget*>("Label4");
    ASSERT_NE(legend, nullptr);
    auto shown = [&](int whole) {
        receive(At(whole));
        view->syncNow();
        return legend->grab().toImage();
    };
    auto name = [&] {
        return QAccessible::queryAccessibleInterface(legend)->text(QAccessible::Name).toStdString();
    };
    const QImage first = shown(25);
    const QImage other = shown(26);
    EXPECT_EQ(name(), "26.0000 ℃");
    ASSERT_NE(other, first);
    // Both captions are now kept: shown again, each is drawn from what was kept of it.
    EXPECT_EQ(shown(25), first);
    EXPECT_EQ(legend->shownText().toStdString(), "25.0000 ℃");
    EXPECT_EQ(name(), "25.0000 ℃");
    EXPECT_EQ(shown(26), other);
    EXPECT_EQ(name(), "26.0000 ℃");
}

TEST_F(QtViewTest, OnlyAChangedCurveIsPaintedAgain) {
    startOn(3);
    ChartPainter painter;
    const core::PictureBox& chart = window.ShiWenQXPicture;
    const QRect all(0, 0, 465, 465);
    receive(At(25));
    EXPECT_EQ(painter.damage(chart), all) << "the first drawing";
    receive(At(25));
    EXPECT_TRUE(painter.damage(chart).isEmpty()) << "the same drawing again";

    // Read back while half drawn, the same drawing again still counts as unchanged.
    window.ShiWenQXPicture.Cls();
    (void)chart.ops();
    receive(At(25));
    EXPECT_TRUE(painter.damage(chart).isEmpty());
    window.ShiWenQXPicture.Cls();
    (void)chart.ops();
    window.ShiWenQXPicture.Cls();
    ui::DrawTrend(m);
    EXPECT_TRUE(painter.damage(chart).isEmpty());

    receive(At(26));
    const QRect moved = painter.damage(chart);
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_NE(moved, all) << "only the band the curve moved through";
    EXPECT_TRUE(all.contains(moved));
    EXPECT_TRUE(painter.damage(chart).isEmpty()) << "nothing new since";

    // New limits move the grid: all of it.
    s.UpperLimitText = "29.0000";
    receive(At(26));
    EXPECT_EQ(painter.damage(chart), all);
}

TEST_F(QtViewTest, PickingARowRunsThePortSelectionAndTypingDoesNot) {
    startOn(3);
    auto* combo = view->findChild<QComboBox*>("comdk");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText().toStdString(), "COM3");
    combo->setFocus();
    combo->lineEdit()->setText("COM9");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    combo->lineEdit()->setText("COM2");
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(combo->lineEdit(), &focusOut);
    combo->lineEdit()->setText("COM4");
    QApplication::sendEvent(combo, &focusOut);
    EXPECT_EQ(testing::ReadBytes(comRs()), " 3 \r\n") << "typed text does nothing";
    EXPECT_TRUE(desktop.boxes.empty());
    combo->activated(4);
    EXPECT_EQ(testing::ReadBytes(comRs()), " 5 \r\n");
    EXPECT_EQ(combo->currentText().toStdString(), "COM5");
}

} // namespace
} // namespace thermavik::widgets
