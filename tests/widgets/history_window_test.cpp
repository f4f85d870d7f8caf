#include "widgets/history_window.h"

#include "history/history_collector.h"
#include "history/record_reader.h"
#include "simulated_record.h"
#include "support/files.h"
#include "support/monitor_fixture.h"
#include "support/qt_app.h"
#include "widgets/history_launcher.h"
#include "widgets/qt_view.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

namespace thermavik::widgets {
namespace {

using history::Millis;

// A week of rows a second, as make-history-record writes it, read back once for every test.
const history::History& Week() {
    static const history::History week = [] {
        testing::TempDir dir;
        const auto path = (dir.path() / "week.csv").string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        tools::SimulatedRecord{}.write(out);
        std::fclose(out);
        return history::LoadRecord(path).history;
    }();
    return week;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        window = std::make_unique<HistoryWindow>(
            Week(),
            [] {
                return history::DrawnLimits{30, 18};
            },
            false);
        window->resize(960, 540);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    HistoryChart& chart() { return window->chart(); }
    QRect plot() { return HistoryPainter::PlotArea(chart().rect()); }
    // The pixel column of a time in the chart as it stands.
    int x(Millis t) {
        const HistoryRange r = chart().range();
        return plot().left() + int(double(t - r.from) * plot().width() / r.span());
    }
    // The pixel row of a temperature on the scale of the last drawing.
    int y(double degrees) {
        const history::ValueAxis& a = chart().painter().valueAxis();
        return plot().bottom() -
               int(std::lround((degrees - a.low) / (a.high - a.low) * (plot().height() - 1)));
    }
    void wheel(int atX, int notches) {
        const QPointF at(atX, chart().height() / 2.0);
        QWheelEvent e(at, chart().mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart(), &e);
    }
    // Whether a column of the image has a pixel of `colour` between two rows.
    static bool ColumnHas(const QImage& image, int column, int top, int bottom, QColor colour) {
        for (int row = top; row <= bottom; ++row) {
            if (image.pixelColor(column, row) == colour) {
                return true;
            }
        }
        return false;
    }

    tools::SimulatedRecord record;
    std::unique_ptr<HistoryWindow> window;
};

TEST_F(HistoryWindowTest, AOneSecondSpikeInAWeekStillShowsAsAColumn) {
    EXPECT_EQ(chart().range().from, Week().first());
    EXPECT_EQ(chart().range().to, Week().last());
    const QImage image = chart().image();
    const int spike = x(record.spikeMs());
    // The daily wave stays under 33 degrees; the spike's column reaches above 40, and no other.
    const int top = y(44), above = y(40), wave = y(33);
    ASSERT_GT(top, plot().top()) << "the scale reaches the spike";
    bool found = false;
    for (int column = spike - 1; column <= spike + 1; ++column) {
        found |= ColumnHas(image, column, top, above, HistoryPainter::kBand);
    }
    EXPECT_TRUE(found) << "no column at x " << spike;
    int others = 0;
    for (int column = plot().left(); column <= plot().right(); ++column) {
        others += std::abs(column - spike) > 1 &&
                  ColumnHas(image, column, plot().top() + 1, wave, HistoryPainter::kBand);
    }
    EXPECT_EQ(others, 0);
}

TEST_F(HistoryWindowTest, AlarmsAndTheLinkFaultAreShadedWhereTheyWere) {
    const QImage image = chart().image();
    const int row = plot().top() + 3;
    for (int day = 0; day < record.days; ++day) {
        const int warm = x(record.warmSpellMs(day) + record.kWarmSpellS * 500);
        EXPECT_EQ(image.pixelColor(warm, row), HistoryPainter::kAlarmShade) << "day " << day;
    }
    EXPECT_EQ(image.pixelColor(x(record.coldSpellMs() + record.kColdSpellS * 500), row),
              HistoryPainter::kAlarmShade)
        << "the cold spell";
    EXPECT_EQ(image.pixelColor(x(record.linkFaultMs() + record.kLinkFaultS * 500), row),
              HistoryPainter::kLinkShade);
    // Midnight of the first day: no alarm, no fault.
    EXPECT_EQ(image.pixelColor(x(record.startMs + 3 * 3600'000), row), HistoryPainter::kBackground);
}

// A row of a record at `second` after 2026-01-01T00:00:00Z.
std::string RecordRow(int second, const std::string& temperature, const std::string& states) {
    char time[40];
    std::snprintf(time, sizeof time, "2026-01-01T00:%02d:%02d.000Z,", second / 60, second % 60);
    return time + temperature + ",28 0A C5 3E 04 00 00 9B," + (temperature.empty() ? "" : "ok") +
           "," + states + ",COM3,\r\n";
}

TEST(HistoryLinkFault, AnUnpluggedAdapterIsShadedAsALinkFaultWhateverAlarmWasHeld) {
    testing::QtApp();
    // A low alarm, then the adapter pulled for 35 s, then a silent board for 35 s.
    std::string text = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";
    for (int s = 0; s < 30; ++s) {
        text += RecordRow(s, "17.0000", "low,ok");
    }
    text += RecordRow(30, "", "low,closed") + RecordRow(65, "", "low,timeout") +
            RecordRow(100, "17.0000", "low,ok") + RecordRow(130, "17.0000", "low,ok");
    history::LoadedRecord record;
    history::ReadRecordText(text, record);
    ASSERT_EQ(record.notUnderstood, 0) << record.firstBadText;
    HistoryWindow window(
        record.history,
        [] {
            return history::DrawnLimits{30, 18};
        },
        false);
    window.resize(960, 540);
    HistoryChart& chart = window.chart();
    chart.resize(900, 480);
    const Millis start = record.history.first();
    chart.setRange({start, start + 130'000});
    const QImage image = chart.image();
    const QRect plot = HistoryPainter::PlotArea(chart.rect());
    const auto x = [&](int second) { return plot.left() + second * plot.width() / 130; };
    const int row = plot.top() + 3;
    EXPECT_EQ(image.pixelColor(x(13), row), HistoryPainter::kAlarmShade) << "the low alarm";
    const struct {
        int second;
        const char* readout;
    } faults[] = {{47, "no data (adapter pulled)"}, {82, "no data (silent)"}};
    for (const auto& f : faults) {
        EXPECT_EQ(image.pixelColor(x(f.second), row), HistoryPainter::kLinkShade) << f.readout;
        const QString readout = chart.readout(x(f.second));
        EXPECT_TRUE(readout.endsWith(f.readout)) << readout.toStdString();
        EXPECT_FALSE(readout.contains("alarm")) << readout.toStdString();
    }
    EXPECT_EQ(image.pixelColor(x(113), row), HistoryPainter::kAlarmShade) << "low again";
}

TEST_F(HistoryWindowTest, TheWheelZoomsAboutThePointerAndADragPans) {
    const int at = plot().left() + plot().width() / 3;
    const HistoryRange before = chart().range();
    const Millis under =
        before.from + Millis(double(at - plot().left()) * before.span() / plot().width());
    wheel(at, 3);
    const HistoryRange zoomed = chart().range();
    EXPECT_NEAR(double(zoomed.span()), before.span() * 0.512, before.span() * 0.001);
    const Millis stillUnder =
        zoomed.from + Millis(double(at - plot().left()) * zoomed.span() / plot().width());
    EXPECT_NEAR(double(stillUnder), double(under), double(zoomed.span()) / plot().width());

    // Dragged 100 pixels right: the chart shows what was 100 pixels to the left.
    const QPoint start(plot().center());
    QTest::mousePress(&chart(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&chart(), start + QPoint(50, 0));
    QTest::mouseMove(&chart(), start + QPoint(100, 0));
    QTest::mouseRelease(&chart(), Qt::LeftButton, Qt::NoModifier, start + QPoint(100, 0));
    const HistoryRange panned = chart().range();
    EXPECT_EQ(panned.span(), zoomed.span());
    EXPECT_NEAR(double(zoomed.from - panned.from), 100.0 * zoomed.span() / plot().width(),
                double(zoomed.span()) / plot().width());

    // Zoomed in down to seconds, a spike's own second is a band from 24 to 45 degrees.
    chart().setRange({record.spikeMs() - 5000, record.spikeMs() + 5000});
    const QImage image = chart().image();
    EXPECT_TRUE(ColumnHas(image, x(record.spikeMs()), plot().top() + 2,
                          plot().top() + plot().height() / 3, HistoryPainter::kMean) ||
                ColumnHas(image, x(record.spikeMs()), plot().top() + 2,
                          plot().top() + plot().height() / 3, HistoryPainter::kBand));
}

TEST_F(HistoryWindowTest, HomeShowsEverythingAgain) {
    wheel(plot().center().x(), 5);
    ASSERT_LT(chart().range().span(), Week().last() - Week().first());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Home);
    EXPECT_EQ(chart().range().from, Week().first());
    EXPECT_EQ(chart().range().to, Week().last());
}

TEST_F(HistoryWindowTest, ThePointerReadsTheTimeAndTheColumnsReadings) {
    auto* readout = window->findChild<QLabel*>("readout");
    ASSERT_NE(readout, nullptr);
    chart().repaint();
    QTest::mouseMove(&chart(), QPoint(plot().center().x(), plot().center().y()));
    EXPECT_TRUE(readout->text().contains("mean")) << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains("2026-01-0")) << readout->text().toStdString();
}

TEST_F(HistoryWindowTest, SavesWhatIsShownAsPngAndItsSecondsAsCsv) {
    testing::TempDir dir;
    chart().setRange({record.startMs, record.startMs + 600'000});
    const QString png = QString::fromStdString((dir.path() / "shown.png").string());
    ASSERT_EQ(window->savePng(png), "");
    EXPECT_EQ(QImage(png).size(), chart().size());
    const QString csv = QString::fromStdString((dir.path() / "shown.csv").string());
    ASSERT_EQ(window->saveCsv(csv), "");
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.front(), "time,min,mean,max,alarm,link\r");
    EXPECT_EQ(lines.size(), 1 + 600 + 1); // the header, a row a second, after the last end
    EXPECT_TRUE(lines[1].startsWith("2026-01-01T00:00:00.000Z,")) << lines[1].toStdString();
    EXPECT_NE(window->saveCsv("/nonexistent/folder/shown.csv"), "");
}

// A history that grows, as the monitor's does.
class LiveHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        for (int s = 0; s < 3600; ++s) {
            add(s);
        }
        window = std::make_unique<HistoryWindow>(
            live,
            [] {
                return history::DrawnLimits{30, 18};
            },
            true);
        window->resize(800, 400);
        window->show();
    }
    void add(int second) {
        live.add(kStart + second * 1000, 24.0 + second % 10, app::Alarm::None, ui::LinkState::Ok);
    }
    static constexpr Millis kStart = 1'767'225'600'000;
    history::History live;
    std::unique_ptr<HistoryWindow> window;
};

TEST_F(LiveHistoryTest, FollowKeepsTheNewestSecondAtTheRightEdgeUntilAPan) {
    HistoryChart& chart = window->chart();
    auto* follow = window->findChild<QPushButton*>("follow");
    ASSERT_TRUE(chart.following());
    EXPECT_TRUE(follow->isChecked());
    EXPECT_EQ(chart.range().to, live.last());
    EXPECT_EQ(chart.range().span(), 600'000);
    for (int s = 3600; s < 3630; ++s) {
        add(s);
    }
    // The window's own timer moves the chart on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chart.range().to == live.last(); }));

    // A notch of the wheel zooms about the right edge while following.
    const QPointF at(200, 100);
    QWheelEvent e(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &e);
    EXPECT_EQ(chart.range().to, live.last());
    EXPECT_EQ(chart.range().span(), 480'000);

    const QPoint start(400, 200);
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&chart, start + QPoint(80, 0));
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, start + QPoint(80, 0));
    EXPECT_FALSE(chart.following()) << "looking back stops following";
    EXPECT_FALSE(follow->isChecked());
    const HistoryRange back = chart.range();
    add(3630);
    chart.refresh();
    EXPECT_EQ(chart.range().to, back.to);

    QTest::mouseClick(follow, Qt::LeftButton);
    EXPECT_TRUE(chart.following());
    EXPECT_EQ(chart.range().to, live.last());
}

class HistoryLauncherTest : public testing::MonitorFixture {};

TEST_F(HistoryLauncherTest, ADoubleClickOnTheTrendChartOrCtrlHOpensTheHistoryWindow) {
    testing::QtApp();
    MainView view(window);
    view.show();
    history::History h;
    auto* launcher = new HistoryLauncher(view, h, [] { return history::DrawnLimits{}; });
    QWidget* trend = view.findChild<QWidget*>("ShiWenQXPicture");
    ASSERT_NE(trend, nullptr);
    QTest::mouseClick(trend, Qt::LeftButton);
    EXPECT_EQ(launcher->window(), nullptr) << "a click is no double-click";
    QTest::mouseDClick(trend, Qt::LeftButton);
    ASSERT_NE(launcher->window(), nullptr);
    EXPECT_TRUE(launcher->window()->isVisible());
    launcher->window()->close();

    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(launcher->window()->isVisible());
}

TEST_F(HistoryLauncherTest, TheWindowShowsTheReadingsOfTheRunningMonitor) {
    testing::QtApp();
    MainView view(window);
    history::History h;
    history::HistoryCollector collector(h);
    app.observe(collector);
    startOn(3);
    for (int i = 0; i < 20; ++i) {
        receive(At(31));
    }
    HistoryLauncher launcher(view, h, [this] { return history::DrawnLimitsOf(m); });
    launcher.open();
    HistoryChart& chart = launcher.window()->chart();
    EXPECT_TRUE(chart.following());
    EXPECT_EQ(chart.range().to, h.last());
    chart.image();
    int alarmed = 0;
    for (const history::Column& c : chart.painter().columns()) {
        alarmed += c.reading && c.alarm && c.max == 31.0f;
    }
    EXPECT_GT(alarmed, 0) << "the newest second, at the right edge, with its high alarm";
}

} // namespace
} // namespace thermavik::widgets
