// --plot as the real program runs it on a week of rows a second: no display, one line about
// the rows it did not understand, the picture with the spike and the range asked for.

#include "support/files.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

const QColor kBand{150, 185, 235}; // the painter's band of each column's readings

struct Finished {
    int status = -1;
    std::string said; // stderr
};

// Runs the program to its end; `meanwhile` is done once it has started.
Finished Start(const QString& program, const QStringList& args,
               const std::map<QString, QString>& more = {},
               const std::function<void()>& meanwhile = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : more) {
        env.insert(name, value);
    }
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM"); // --plot needs none
    // As a desktop session has it, so that the toolkit says nothing of its own.
    static const testing::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (meanwhile && p.waitForStarted()) {
        meanwhile();
    }
    if (!p.waitForFinished(60000)) {
        return {};
    }
    return {p.exitCode(), p.readAllStandardError().toStdString()};
}

class PlotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        week = new testing::TempDir;
        const Finished made = Start(THERMAVIK_MAKE_RECORD, {Q(path("week.csv")), "7"});
        ASSERT_EQ(made.status, 0) << made.said;
        // Rows of something else, appended by hand.
        std::ofstream(path("week.csv"), std::ios::app | std::ios::binary)
            << "a note of mine\r\n2026-01-08T00:00:00.000Z,hot,x,ok,none,ok,COM3,\r\n";
    }
    // The week's folder goes with the suite: each test runs in a process of its own.
    static void TearDownTestSuite() {
        delete week;
        week = nullptr;
    }
    static std::string path(const std::string& name) { return (week->path() / name).string(); }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    Finished plot(const QStringList& args, const std::map<QString, QString>& env = {}) {
        return Start(THERMAVIK_MONITOR, QStringList{"--plot", Q(path("week.csv"))} + args, env);
    }
    // The record viewer on the week, on the offscreen platform, its picture saved at the end.
    Finished view(const QStringList& args, const std::map<QString, QString>& env = {}) {
        return Start(THERMAVIK_MONITOR,
                     QStringList{"--history", Q(path("week.csv")), "-platform", "offscreen",
                                 "--quit-after", "300"} +
                         args,
                     env);
    }
    // The columns that have band pixels in the top quarter of the picture, where only the
    // spike of 45 degrees reaches.
    static std::vector<int> HighColumns(const QImage& image) {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 12; y < image.height() / 4; ++y) {
                if (image.pixelColor(x, y) == kBand) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
    static testing::TempDir* week;
};
testing::TempDir* PlotTest::week = nullptr;

TEST_F(PlotTest, AWeekIsDrawnWithoutADisplayAndItsForeignRowsAreSaidOnce) {
    const Finished run = plot({"--out", Q(path("week.png"))});
    ASSERT_EQ(run.status, 0) << run.said;
    EXPECT_EQ(run.said, "thermavik: " + path("week.csv") +
                            ": 2 rows not understood, the first at line 603003: a note of mine\n");
    const QImage image(Q(path("week.png")));
    ASSERT_EQ(image.size(), QSize(1200, 500));
    const std::vector<int> high = HighColumns(image);
    ASSERT_FALSE(high.empty()) << "the one-second spike is lost";
    EXPECT_LE(high.back() - high.front(), 2) << "only the spike reaches so high";
    // 2026-01-03T12:00Z, two and a half days into seven, on a plot from x 52 to 1186.
    EXPECT_NEAR(high.front(), 52 + 1134 * 2.5 / 7, 3);
}

TEST_F(PlotTest, FromAndToNarrowThePlotToTheirRange) {
    const Finished run =
        plot({"--out", Q(path("day.png")), "--from", "2026-01-03T00:00Z", "--to", "2026-01-04Z"});
    ASSERT_EQ(run.status, 0) << run.said;
    const std::vector<int> high = HighColumns(QImage(Q(path("day.png"))));
    ASSERT_FALSE(high.empty());
    EXPECT_NEAR(high.front(), 52 + 1134 / 2.0, 2) << "noon of the day in the middle";
}

TEST_F(PlotTest, ARangeThatHoldsNoRowEndsWithStatusTwoAndNamesTheRecordsTimes) {
    const QStringList range{"--from", "2026-02-01Z", "--to", "2026-02-02Z"};
    const std::string said = "thermavik: " + path("week.csv") +
                             ": no row from 2026-02-01T00:00:00.000Z to 2026-02-02T00:00:00.000Z "
                             "(--from, --to); the record runs from 2026-01-01T00:00:00.000Z to "
                             "2026-01-08T00:00:00.000Z\n";
    for (const Finished& run : {plot(QStringList{"--out", Q(path("none.png"))} + range),
                                view(QStringList{"--screenshot", Q(path("none.png"))} + range)}) {
        EXPECT_EQ(run.status, 2) << run.said;
        EXPECT_NE(run.said.find(said), std::string::npos) << run.said;
    }
    EXPECT_FALSE(std::filesystem::exists(path("none.png")));
}

TEST_F(PlotTest, TheTimeAxisNamesItsZone) {
    const struct {
        const char* zone;
        const char* named;
    } cases[] = {{"Europe/Berlin", ">CET (UTC+01:00)<"}, {"UTC", ">UTC<"}};
    for (const auto& c : cases) {
        const Finished run = plot({"--out", Q(path("zone.svg"))}, {{"TZ", c.zone}});
        ASSERT_EQ(run.status, 0) << run.said;
        std::ifstream in(path("zone.svg"));
        const std::string svg((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(svg.find(c.named), std::string::npos) << c.zone;
    }
}

TEST_F(PlotTest, TheRecordViewerSpeaksTheSystemsLanguage) {
    // LANGUAGE picks the texts' language alone; the fonts follow LANG, the same in both runs.
    std::map<std::string, QImage> shown;
    for (const char* language : {"en", "zh_CN"}) {
        const std::string picture = path(std::string("viewer-") + language + ".png");
        const Finished run =
            view({"--screenshot", Q(picture)},
                 {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", language}, {"LC_ALL", ""}});
        ASSERT_EQ(run.status, 0) << run.said;
        shown[language] = QImage(Q(picture));
        ASSERT_FALSE(shown[language].isNull()) << language;
    }
    // The buttons along the top.
    const QRect buttons(0, 0, shown["en"].width(), 40);
    EXPECT_NE(shown["en"].copy(buttons), shown["zh_CN"].copy(buttons));
}

// A row of 20 degrees `second` seconds after 2026-01-01T00:00:00Z.
std::string RowAt(int second) {
    char row[120];
    std::snprintf(row, sizeof row, "2026-01-01T00:%02d:%02d.000Z,20.0000,,ok,none,ok,COM3,\r\n",
                  second / 60, second % 60);
    return row;
}

TEST_F(PlotTest, TheRecordViewerShowsRowsAppendedWhileItIsOpen) {
    // Ten minutes of rows, shown over twenty; the next ten are written while the window is open.
    const std::string record = path("growing.csv");
    std::string rows = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";
    for (int s = 0; s < 600; ++s) {
        rows += RowAt(s);
    }
    std::ofstream(record, std::ios::binary) << rows;
    const auto append = [&record] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the window is open
        std::ofstream out(record, std::ios::binary | std::ios::app);
        for (int s = 600; s < 1200; ++s) {
            out << RowAt(s);
        }
    };
    const Finished run = Start(THERMAVIK_MONITOR,
                               {"--history", Q(record), "-platform", "offscreen", "--quit-after",
                                "4000", "--from", "2026-01-01T00:00Z", "--to", "2026-01-01T00:20Z",
                                "--screenshot", Q(path("growing.png"))},
                               {}, append);
    ASSERT_EQ(run.status, 0) << run.said;
    const QImage shown(Q(path("growing.png")));
    ASSERT_FALSE(shown.isNull());
    // The mean's line in the last quarter of the window, minutes 15 to 20.
    const QColor mean{20, 60, 160};
    int drawn = 0;
    for (int x = shown.width() * 3 / 4; x < shown.width() - 20; ++x) {
        for (int y = 0; y < shown.height(); ++y) {
            drawn += shown.pixelColor(x, y) == mean;
        }
    }
    EXPECT_GT(drawn, 50) << "the rows appended are not shown";
}

TEST_F(PlotTest, AnSvgIsWrittenWhereQtSvgIsBuilt) {
    const Finished run = plot({"--out", Q(path("week.svg"))});
    ASSERT_EQ(run.status, 0) << run.said;
    std::ifstream in(path("week.svg"));
    const std::string svg((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
}

// A small file system of its own, full to the last byte; none where the test may not mount
// one (the reason in `why`).
class FullDisk {
public:
    explicit FullDisk(const std::filesystem::path& at) : at_(at) {
        std::filesystem::create_directory(at_);
        if (::geteuid() != 0) {
            why = "mounting a small file system needs root";
        } else if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        } else {
            std::ofstream filler(at_ / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
            }
        }
    }
    ~FullDisk() {
        if (why.empty()) {
            (void)::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    std::string why;

private:
    std::filesystem::path at_;
};

// The folder all may write to, where another user has put a link at the picture's name that
// leads to a text of this user's.
void PlantForeignLink(const std::filesystem::path& shared, const std::filesystem::path& to) {
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    std::filesystem::create_symlink(to, shared / "week.png");
    ASSERT_EQ(::lchown((shared / "week.png").c_str(), 65534, 65534), 0);
}

TEST_F(PlotTest, APictureThatCannotBeWrittenIsSaidInOneLineWithTheReasonAndLeavesNoFile) {
    const testing::TempDir dir;
    const FullDisk full(dir.path() / "full");
    const std::string notebook = (dir.path() / "notebook.txt").string();
    std::ofstream(notebook) << "my notes";
    const struct {
        const char* what;
        std::string out;
        std::string reason;
    } cases[] = {
        {"a folder that is not there", "missing/week.png", "No such file or directory"},
        {"a full disk, SVG", "full/week.svg", "No space left on device"},
        {"a full disk, PNG", "full/week.png", "No space left on device"},
        {"another user's link in a shared folder", "shared/week.png",
         "it is a symbolic link another user made in a shared folder, which is never followed"},
    };
    if (::geteuid() == 0) {
        PlantForeignLink(dir.path() / "shared", notebook);
    }
    for (const auto& c : cases) {
        if (c.out.starts_with("full/") && !full.why.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << full.why << "\n";
            continue;
        }
        if (c.out.starts_with("shared/") && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": only root can make another's link\n";
            continue;
        }
        const std::string out = (dir.path() / c.out).string();
        const Finished run = plot({"--out", Q(out)});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_NE(run.said.find("thermavik: " + out + ": cannot be written: " + c.reason + "\n"),
                  std::string::npos)
            << c.what << ": " << run.said;
        EXPECT_FALSE(std::filesystem::is_regular_file(out) &&
                     !std::filesystem::is_symlink(std::filesystem::symlink_status(out)))
            << c.what << ": a file is left";
    }
    if (::geteuid() == 0) { // the window's picture at the end, the same way
        const std::string shot = (dir.path() / "shared" / "week.png").string();
        const Finished run =
            Start(THERMAVIK_MONITOR, {"--history", Q(path("week.csv")), "-platform", "offscreen",
                                      "--quit-after", "200", "--screenshot", Q(shot)});
        EXPECT_NE(
            run.said.find("thermavik: " + shot + ": cannot be written: " + cases[3].reason + "\n"),
            std::string::npos)
            << run.said;
    }
    std::ifstream in(notebook);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "my notes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "full"), {}),
              full.why.empty() ? 1 : 0)
        << "no temporary file is left";
}

} // namespace
} // namespace thermavik::e2e
