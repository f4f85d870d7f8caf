// The record as the real program keeps it: a target that cannot be a record is refused at the
// start, window or not; a record rotated under the running monitor starts again with its
// header.

#include "headless_fixture.h"
#include "support/planted_link.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

const std::string kHeaderLine = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r";

class RecordTest : public HeadlessTest {
protected:
    // The monitor with the window, offscreen, on COM3.
    void startWindow(Process& monitor, const QString& device, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("THERMAVIK_COM3", device);
        monitor.p.setProcessEnvironment(env);
        monitor.errors = dir.path() / "stderr-window.txt";
        monitor.p.setStandardErrorFile(QString::fromStdString(monitor.errors.string()));
        monitor.p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        monitor.p.start(THERMAVIK_MONITOR, QStringList{"--com", "3"} + args);
        ASSERT_TRUE(monitor.p.waitForStarted(5000));
    }
};

TEST_F(RecordTest, ATargetThatCannotBeARecordIsRefusedAtTheStartWithOneLine) {
    testing::WriteBytes(path("notes.csv"), "my notes\n");
    std::filesystem::create_directory(path("logs"));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    struct Case {
        std::string target;
        std::string reason;
    };
    std::vector<Case> cases = {
        {path("missing/r.csv"), "it cannot be made in " + path("missing")},
        {path("notes.csv"), "its first line differs"},
        {path("logs"), "it is a folder, not a file"},
        {path("pipe"), "not a regular file"},
    };
    if (::geteuid() == 0) { // another user's link in a folder all may write to, to a file of ours
        ASSERT_TRUE(testing::MakeSharedFolder(path("shared"), 01777, 0));
        testing::WriteBytes(path("empty.csv"), "");
        ASSERT_TRUE(
            testing::PlantLink(path("empty.csv"), path("shared/r.csv"), testing::kOtherUser));
        cases.push_back({path("shared/r.csv"), "it is a symbolic link another user made in a "
                                               "shared folder, which is never followed"});
    }
    Process board;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    for (const auto& c : cases) {
        // Without the check the monitor would run, and end by itself a while later.
        const QStringList args{"--record", QString::fromStdString(c.target), "--quit-after",
                               "3000"};
        Process headless, window;
        startMonitor(headless, device, 3, args, dir.path());
        startWindow(window, device, args);
        for (Process* monitor : {&headless, &window}) {
            ASSERT_TRUE(monitor->p.waitForFinished(10000)) << c.target;
            EXPECT_EQ(monitor->p.exitCode(), 2) << c.target;
            const auto lines = Lines(monitor->said());
            ASSERT_EQ(lines.size(), 1u) << c.target << ": " << monitor->said();
            EXPECT_EQ(lines[0].rfind("thermavik: --record " + c.target + ": ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        }
    }
    EXPECT_EQ(ReadBytes(path("notes.csv")), "my notes\n");
    EXPECT_EQ(ReadBytes(path("empty.csv")), "");
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

// A row's time in milliseconds since the epoch: "2026-12-22T10:15:30.125Z".
long long RowMillis(const std::string& text) {
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7) {
        ADD_FAILURE() << "not a time: " << text;
        return 0;
    }
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return (long long)(::timegm(&tm)) * 1000 + ms;
}

// Under the default drain (every 250 ms without the window) a row carries the time its chunk
// arrived: with a row per frame each has its own, a chunk's time apart; with a row every
// 100 ms the drain follows the record.
TEST_F(RecordTest, ARowCarriesTheTimeItsReadingArrived) {
    const struct {
        const char* every;
        std::size_t rows;
        double lowestMedian, highestMedian; // ms between rows
    } cases[] = {{"0", 250, 8.0, 13.0}, {"100", 30, 90.0, 110.0}};
    Process board;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    for (const auto& c : cases) {
        const auto record = dir.path() / (std::string("timed-") + c.every + ".csv");
        Process monitor;
        startMonitor(
            monitor, device, 3,
            {"--record", QString::fromStdString(record.string()), "--record-every", c.every},
            dir.path());
        ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(record)).size() > c.rows + 5; }, 15000))
            << monitor.said();
        monitor.p.terminate();
        EXPECT_TRUE(monitor.p.waitForFinished(10000));
        std::vector<long long> times;
        std::map<long long, int> sharing;
        for (const std::string& row : Lines(ReadBytes(record))) {
            const auto cells = Cells(row);
            if (cells.size() == 7 && cells[1] == "25.5000") { // no note
                times.push_back(RowMillis(cells[0]));
            }
        }
        ASSERT_GT(times.size(), c.rows) << c.every;
        times.erase(times.begin(), times.begin() + 3); // the start's rows
        std::vector<double> steps;
        for (std::size_t i = 1; i < times.size(); ++i) {
            steps.push_back(double(times[i] - times[i - 1]));
            ++sharing[times[i]];
        }
        std::sort(steps.begin(), steps.end());
        const double median = steps[steps.size() / 2];
        EXPECT_GE(median, c.lowestMedian) << "--record-every " << c.every;
        EXPECT_LE(median, c.highestMedian) << "--record-every " << c.every;
        int most = 0;
        for (const auto& [at, count] : sharing) {
            most = std::max(most, count);
        }
        EXPECT_LE(most, 3) << "rows sharing a millisecond, --record-every " << c.every;
        EXPECT_EQ(monitor.said(), "");
    }
}

TEST_F(RecordTest, TheLimitsOfTheCommandLineMoveTheRecordedAlarm) {
    Process board;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    const struct {
        QStringList limits;
        std::string alarm;
    } cases[] = {
        {{}, "none"},
        {{"--upper", "25.5"}, "high"},
        {{"--lower", "25.5", "--upper", "25.5625"}, "low"},
    };
    for (const auto& c : cases) {
        const auto record = dir.path() / ("r" + c.alarm + ".csv");
        Process monitor;
        startMonitor(monitor, device, 3,
                     QStringList{"--record", QString::fromStdString(record.string()),
                                 "--record-every", "0"} +
                         c.limits,
                     dir.path());
        ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(record)).size() >= 4; }))
            << monitor.said();
        const auto cells = Cells(Lines(ReadBytes(record)).back());
        ASSERT_EQ(cells.size(), 7u) << Lines(ReadBytes(record)).back();
        EXPECT_EQ(cells[1], "25.5000");
        EXPECT_EQ(cells[4], c.alarm) << c.limits.join(" ").toStdString();
        EXPECT_EQ(monitor.said(), "");
        monitor.p.terminate(); // a clean end, which leaves no lock file for the next
        EXPECT_TRUE(monitor.p.waitForFinished(10000));
    }

    // A lower limit not below the upper one is refused before anything starts.
    Process refused;
    startMonitor(refused, device, 3, {"--upper", "15"}, dir.path());
    ASSERT_TRUE(refused.p.waitForFinished(10000));
    EXPECT_EQ(refused.p.exitCode(), 2);
    EXPECT_EQ(refused.said(),
              "thermavik: the lower limit 18 is not below the upper limit 15 (--lower, --upper)\n");
}

TEST_F(RecordTest, ARecordRotatedUnderTheMonitorStartsAgainWithItsHeaderEitherWay) {
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    const auto record = dir.path() / "r.csv";
    startMonitor(monitor, device, 3,
                 {"--record", QString::fromStdString(record.string()), "--record-every", "0"},
                 dir.path());
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(record)).size() >= 5; })) << monitor.said();
    // Copied, then emptied in place.
    std::filesystem::copy_file(record, dir.path() / "r.csv.1");
    std::filesystem::resize_file(record, 0);
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(record)).size() >= 5; }));
    auto rows = Lines(ReadBytes(record));
    EXPECT_EQ(rows[0], kHeaderLine);
    EXPECT_EQ(Occurrences(ReadBytes(record), "time,"), 1);
    EXPECT_NE(rows[1].find(",25.5000,"), std::string::npos) << rows[1];
    // Renamed away, and an empty file made in its place.
    std::filesystem::rename(record, dir.path() / "r.csv.2");
    testing::WriteBytes(record, "");
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(record)).size() >= 5; }));
    rows = Lines(ReadBytes(record));
    EXPECT_EQ(rows[0], kHeaderLine);
    EXPECT_EQ(Occurrences(ReadBytes(record), "time,"), 1);
    EXPECT_EQ(Lines(ReadBytes(dir.path() / "r.csv.2"))[0], kHeaderLine);
    EXPECT_EQ(monitor.said(), "");
}

} // namespace
} // namespace thermavik::e2e
