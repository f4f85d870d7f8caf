// The main window's context menu, on the whole monitor with its window, offscreen.

#include "program/window_menu.h"

#include "options/options.h"
#include "platform/desktop/qt_desktop.h"
#include "program/log_keeper.h"
#include "program/output_set.h"
#include "program/run_settings.h"
#include "widgets/monitor_menu.h"
#include "widgets/view_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <filesystem>

namespace thermavik::program {
namespace {

using testing::ReadBytes;

class WindowMenuTest : public testing::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        options.settingsDir = (dir.path() / "settings").string();
        std::filesystem::create_directories(options.settingsDir);
        outputs.start(options, app);
        run = std::make_unique<RunSettings>(options, app, outputs);
        const FileAskers askers{[this](const QString&) { return recordTo; },
                                [](const QString&) { return QString(); }};
        new widgets::MonitorMenu(*view, WindowMenuEntries(
                                            *view, *run, [this] { ++histories; }, askers));
    }
    void TearDown() override { outputs.finish(); }

    // Right-clicks the named widget and returns the menu that opened.
    QMenu* rightClick(const char* name) {
        QWidget* area = widget(name);
        EXPECT_NE(area, nullptr) << name;
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, area->mapToGlobal(at));
        QApplication::sendEvent(area, &event);
        return view->findChild<QMenu*>("monitorMenu");
    }

    // Picks the entry of that text in the menu of the chart.
    void pick(const QString& text) {
        QMenu* menu = rightClick("ShiWenQXPicture");
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                a->trigger();
            }
        }
        menu->close();
        delete menu;
    }

    std::string settingsFile() const { return ReadBytes(run->settingsFile()); }

    Options options;
    OutputSet outputs;
    std::unique_ptr<RunSettings> run;
    QString recordTo;
    int histories = 0;
};

QStringList Texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions()) {
        texts << a->text();
    }
    return texts;
}

TEST_F(WindowMenuTest, OpensOnTheChartAndOnTheStatusAreaWithEveryEntry) {
    const QStringList expected = {"History…",      "Open a record…",  "Record to a file…",
                                  "Limits…",       "Notices",         "",
                                  "Show the log…", "About Thermavik…"};
    for (const char* area : {"ShiWenQXPicture", "Frame4", "Label3", "LEDM"}) {
        SCOPED_TRACE(area);
        QMenu* menu = rightClick(area);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Texts(*menu), expected);
        EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence("Ctrl+H"));
        delete menu;
    }
    pick("History…");
    EXPECT_EQ(histories, 1);
    QMenu* elsewhere = rightClick("comdk");
    EXPECT_EQ(elsewhere, nullptr) << "the port list keeps its own menu";
}

TEST_F(WindowMenuTest, LimitsApplyAtOnceAndAreKeptForTheNextStartUnderTheCommandLine) {
    startOn();
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QDoubleSpinBox*>("upper")->setValue(25.5);
        dialog->findChild<QDoubleSpinBox*>("lower")->setValue(10);
        dialog->findChild<QDoubleSpinBox*>("hysteresis")->setValue(0.5);
        dialog->grab().save("limits-dialog.png"); // to be looked at
        static_cast<QDialog*>(dialog)->accept();
    });
    pick("Limits…");

    EXPECT_EQ(m.limits.upper, 25.5);
    EXPECT_EQ(s.UpperLimitText, "25.5");
    EXPECT_EQ(s.LowerLimitText, "10");
    EXPECT_EQ(settingsFile(), "upper = 25.5\nlower = 10\nhysteresis = 0.5\n");
    EXPECT_EQ(ReadBytes(comRs()), " 3 \r\n") << "ComRs stays as it was";

    const ParsedOptions next = ParseOptions({"--settings-dir", options.settingsDir});
    EXPECT_EQ(next.options.limits.upper, 25.5);
    EXPECT_EQ(next.options.limits.lower, 10);
    EXPECT_EQ(next.options.hysteresis, 0.5);
    const ParsedOptions overridden =
        ParseOptions({"--settings-dir", options.settingsDir, "--upper", "40"});
    EXPECT_EQ(overridden.options.limits.upper, 40);
    EXPECT_EQ(overridden.options.limits.lower, 10);
}

// The drain is asked of the port as the program asks it: a record started from the menu
// shortens it to the record's cadence, as --record-every does, and stopping gives it back.
TEST_F(WindowMenuTest, RecordFromTheMenuShortensTheDrainUntilItStops) {
    struct Case {
        const char* name;
        int recordEveryMs;
        int drainWhileRecording;
    };
    const Case cases[] = {
        {"a cadence below the drain shortens it", 20, 20},
        {"a cadence above it leaves it", 1000, kFrameIntervalMs},
        {"every frame leaves it", 0, kFrameIntervalMs},
    };
    outputs.setDrain = [this](int ms) { port.setDrainEvery(ms); };
    port.setDrainEvery(DrainEveryMs(options));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.recordEveryMs = c.recordEveryMs;
        recordTo = QString::fromStdString((dir.path() / "drain.csv").string());
        pick("Record to a file…");
        ASSERT_EQ(run->recording(), (dir.path() / "drain.csv").string());
        EXPECT_EQ(port.drainEvery(), c.drainWhileRecording);
        pick("Stop recording to drain.csv");
        EXPECT_EQ(run->recording(), "");
        EXPECT_EQ(port.drainEvery(), kFrameIntervalMs);
    }
}

TEST_F(WindowMenuTest, RecordAndNoticesStartAndStopAndTheFileIsRemembered) {
    startOn();
    receive(At(21, 8));
    window.Timer1.tick();
    const auto record = dir.path() / "lab.csv";
    recordTo = QString::fromStdString((dir.path() / "lab").string()); // .csv is added
    pick("Record to a file…");
    EXPECT_EQ(run->recording(), record.string());
    receive(At(20));
    window.Timer1.tick(); // the link judged: the record has its first row
    pick("Notices");
    EXPECT_TRUE(run->noticesOn());
    EXPECT_EQ(settingsFile(), "record = " + record.string() + "\nrecord-file = " + record.string() +
                                  "\nnotify = yes\n");
    QMenu* menu = rightClick("Frame4");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[2]->text(), "Stop recording to lab.csv");
    EXPECT_TRUE(menu->actions()[4]->isChecked());
    delete menu;

    pick("Stop recording to lab.csv");
    pick("Notices");
    EXPECT_EQ(run->recording(), "");
    EXPECT_FALSE(run->noticesOn());
    EXPECT_EQ(settingsFile(), "record-file = " + record.string() + "\nnotify = no\n");
    EXPECT_EQ(ReadBytes(record).rfind("time", 0), 0u) << ReadBytes(record);
    const ParsedOptions next = ParseOptions({"--settings-dir", options.settingsDir});
    EXPECT_EQ(next.options.record, "");
    EXPECT_EQ(next.options.recordFile, record.string());
    EXPECT_FALSE(next.options.notify);

    // The menu over the window, as a person sees it: the picture the README shows
    // (window-menu.png in the test's folder).
    QMenu* shown = rightClick("ShiWenQXPicture");
    ASSERT_NE(shown, nullptr);
    QImage image = view->grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(view->mapFromGlobal(shown->pos()), shown->grab());
    painter.end();
    EXPECT_TRUE(image.save("window-menu.png"));
    delete shown;
}

TEST_F(WindowMenuTest, AboutAndTheLogSayWhereTheSettingsAndTheLogAre) {
    const QString folder =
        QFileInfo(QString::fromStdString(options.settingsDir)).absoluteFilePath();
    const QString about = AboutText(*run);
    EXPECT_TRUE(about.startsWith(QString("Thermavik ") + Version())) << about.toStdString();
    EXPECT_TRUE(about.contains(QDir::toNativeSeparators(folder + "/thermavik.ini")));
    EXPECT_TRUE(about.contains(QDir::toNativeSeparators(folder + "/thermavik.log")));

    QString said;
    QTimer::singleShot(0, [&said] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        said = box->text();
        box->accept();
    });
    pick("Show the log…");
    EXPECT_EQ(said, "Nothing has been logged yet; the log will be " +
                        QDir::toNativeSeparators(folder + "/thermavik.log") + ".");
}

TEST_F(WindowMenuTest, TheBoxCarriesTheReportedLineBelowItsOwnMessage) {
    platform::QtDesktop desktop(view.get());
    QString message, title, detail;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        message = box->text();
        title = box->windowTitle();
        detail = box->informativeText();
        box->grab().save("warning-box.png"); // to be looked at
        box->accept();
    });
    desktop.MessageBox("RS232串口无法打开！", "警告", "cannot open COM3 (/dev/ttyS2): busy");
    EXPECT_EQ(message, "RS232串口无法打开！");
    EXPECT_EQ(title, "警告");
    EXPECT_EQ(detail, "cannot open COM3 (/dev/ttyS2): busy");
}

TEST(LogKeeper, KeepsEveryReportedLineWithinItsLimitRotated) {
    testing::TempDir dir;
    const auto log = dir.path() / "thermavik.log";
    {
        LogKeeper keeper(log, 200);
        const core::KeepReports keeping(keeper);
        for (int i = 0; i < 10; ++i) {
            core::Report("line " + std::to_string(i) + " of the run");
        }
    }
    core::Report("after the keeper");
    const std::string now = ReadBytes(log);
    const std::string older = ReadBytes(dir.path() / "thermavik.log.1");
    EXPECT_LE(now.size(), 200u);
    EXPECT_LE(older.size(), 200u);
    EXPECT_NE(now.find("thermavik: line 9 of the run\n"), std::string::npos);
    EXPECT_EQ(now.find("after the keeper"), std::string::npos);
    EXPECT_EQ(older.find("line 0 "), std::string::npos) << "two files at most";
    EXPECT_EQ(now.substr(4, 1) + now.substr(10, 1), "-T") << "each line begins with its time";
}

} // namespace
} // namespace thermavik::program
