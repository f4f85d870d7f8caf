// The monitor without a window and its record, as real processes.

#include "headless_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

TEST_F(HeadlessTest, RunsWithoutADisplayRecordsAndEndsCleanlyOnSigterm) {
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    startMonitor(monitor, device, 7,
                 {"--record", QString::fromStdString(path("r.csv")), "--state-file",
                  QString::fromStdString(path("state.json"))},
                 dir.path());
    ASSERT_TRUE(Eventually([&] {
        return ReadBytes(dir.path() / "state.json").find("\"caption\":\"25.5000\"") !=
               std::string::npos;
    })) << monitor.said();
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(path("r.csv"))).size() >= 3; }));
    // No window system was loaded: no platform plugin is mapped into the process.
    const std::string maps = ReadBytes("/proc/" + std::to_string(monitor.p.processId()) + "/maps");
    EXPECT_EQ(maps.find("/platforms/"), std::string::npos);
    EXPECT_EQ(maps.find("libQt6XcbQpa"), std::string::npos);
    // "ComRs" is neither read nor written for --com.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ComRs"));

    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.p.exitCode(), 0);
    const auto rows = Lines(ReadBytes(path("r.csv")));
    EXPECT_EQ(rows[0], "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r");
    EXPECT_NE(rows[1].find(",,,,none,ok,COM7,\r"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(",25.5000,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM7,\r"),
              std::string::npos)
        << rows[2];
}

TEST_F(HeadlessTest, AKilledMonitorLeavesOnlyWholeRows) {
    Process board, monitor;
    const QString device = startBoard(board, {"--wave", "14:34", "--wave-period", "4"});
    startMonitor(monitor, device, 3,
                 {"--record", QString::fromStdString(path("r.csv")), "--record-every", "0"},
                 dir.path());
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(path("r.csv"))).size() > 200; }));
    ::kill(pid_t(monitor.p.processId()), SIGKILL);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    const std::string content = ReadBytes(path("r.csv"));
    ASSERT_EQ(content.substr(content.size() - 2), "\r\n");
    const auto rows = Lines(content);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 7) << rows[i];
        EXPECT_EQ(rows[i].back(), '\r') << rows[i];
    }
    // A second run appends under the same header, after the rows of the first.
    startMonitor(monitor, device, 3,
                 {"--record", QString::fromStdString(path("r.csv")), "--quit-after", "1500"},
                 dir.path());
    ASSERT_TRUE(monitor.p.waitForFinished(10000));
    const std::string after = ReadBytes(path("r.csv"));
    EXPECT_EQ(after.substr(0, content.size()), content);
    EXPECT_GT(after.size(), content.size());
    EXPECT_EQ(after.find("time,", 1), std::string::npos);
}

TEST_F(HeadlessTest, AFullDiskIsSaidOnceAndTheRecordResumesWithTheGapNoted) {
    const auto disk = dir.path() / "disk";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno)
                     << "); the record's tests with a failing writer cover the rest";
    }
    struct Unmount {
        std::filesystem::path p;
        ~Unmount() { (void)::umount2(p.c_str(), MNT_DETACH); }
    } unmount{disk};
    // Room for a few rows only.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        filler << std::string(64 * 1024 - 4096 - 1500, 'x');
    }
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    startMonitor(
        monitor, device, 3,
        {"--record", QString::fromStdString((disk / "r.csv").string()), "--record-every", "0"},
        dir.path());
    ASSERT_TRUE(Eventually([&] {
        return monitor.said().find("No space left on device") != std::string::npos;
    })) << monitor.said();
    const std::string full = ReadBytes(disk / "r.csv");
    ASSERT_TRUE(Eventually([&] { return Occurrences(monitor.said(), "records again") > 0; }));
    // Half a second of frames later it has still been said once.
    QThread::msleep(500);
    EXPECT_EQ(Occurrences(monitor.said(), "cannot write"), 1) << monitor.said();
    EXPECT_EQ(ReadBytes(disk / "r.csv"), full);
    ASSERT_EQ(full.substr(full.size() - 2), "\r\n");
    std::filesystem::remove(disk / "filler");
    ASSERT_TRUE(Eventually(
        [&] { return ReadBytes(disk / "r.csv").find("record lost for") != std::string::npos; }));
    const std::string resumed = ReadBytes(disk / "r.csv");
    EXPECT_EQ(resumed.substr(0, full.size()), full);
    EXPECT_NE(resumed.find(" rows not written"), std::string::npos);
}

// Without a window there is no list to pick a port from: without --com, a "ComRs" that gives
// no port ends the monitor at once, before anything is written; one that gives a port is used.
TEST_F(HeadlessTest, WithoutComAndWithoutAPortInComRsItSaysSoAndEndsWithStatusTwo) {
    constexpr char kNoPort[] = "thermavik: no port: give --com N (or make ComRs with the window)\n";
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> comRs;
        std::string said; // before the line above
    } cases[] = {
        {"no ComRs", [](const std::filesystem::path&) {}, ""},
        {"an empty one", [](const std::filesystem::path& p) { testing::WriteBytes(p, ""); },
         "thermavik: ComRs holds no port number\n"},
        {"no number in it", [](const std::filesystem::path& p) { testing::WriteBytes(p, "COM3"); },
         "thermavik: ComRs holds no port number\n"},
        {"a negative one", [](const std::filesystem::path& p) { testing::WriteBytes(p, "-3\r\n"); },
         "thermavik: ComRs holds no port number\n"},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
         "thermavik: cannot read ComRs: not a regular file\n"},
    };
    // The monitor as a user starts it, with no display.
    const auto start = [](QProcess& monitor, const std::filesystem::path& folder,
                          const QString& com3) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(v);
        }
        env.insert("THERMAVIK_COM3", com3);
        monitor.setProcessEnvironment(env);
        monitor.setWorkingDirectory(QString::fromStdString(folder.string()));
        monitor.start(THERMAVIK_MONITOR, {"--headless", "--record", "r.csv"});
    };
    for (const auto& c : cases) {
        testing::TempDir folder;
        c.comRs(folder.path() / "ComRs");
        QProcess monitor;
        start(monitor, folder.path(), "/dev/null");
        ASSERT_TRUE(monitor.waitForFinished(10000)) << c.name << ": still running";
        EXPECT_EQ(monitor.exitCode(), 2) << c.name;
        EXPECT_EQ(monitor.readAllStandardError().toStdString(), c.said + kNoPort) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "r.csv")) << c.name;
    }

    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    testing::WriteBytes(dir.path() / "ComRs", " 3 \r\n");
    start(monitor.p, dir.path(), device);
    ASSERT_TRUE(Eventually([&] {
        return ReadBytes(path("r.csv")).find(",25.5000,") != std::string::npos;
    })) << monitor.p.readAllStandardError().toStdString();
}

TEST_F(HeadlessTest, TheAlarmRingsTheTerminalsBellOnlyWhenStderrIsATerminal) {
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0)
        << "no pseudo-terminal can be had here";
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{terminal};
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);

    Process board, toFile, toTerminal;
    const QString hot = startBoard(board, {"--temperature", "31"});
    Process board2;
    const QString hotToo = startBoard(board2, {"--temperature", "31"});
    startMonitor(toFile, hot, 3, {"--record", QString::fromStdString(path("r.csv"))}, dir.path());
    toTerminal.errors = ::ptsname(terminal);
    startMonitor(toTerminal, hotToo, 4, {}, dir.path());

    std::string heard;
    ASSERT_TRUE(Eventually([&] {
        char bytes[256];
        for (ssize_t n; (n = ::read(terminal, bytes, sizeof bytes)) > 0;) {
            heard.append(bytes, std::size_t(n));
        }
        return Occurrences(heard, "\a") >= 2;
    })) << heard;
    // Seconds into the alarm, by the record's rows, the other has rung nothing on its file.
    ASSERT_TRUE(
        Eventually([&] { return Occurrences(ReadBytes(path("r.csv")), ",high,ok,COM3,") >= 3; }));
    EXPECT_EQ(toFile.said().find('\a'), std::string::npos) << toFile.said();
}

} // namespace
} // namespace thermavik::e2e
