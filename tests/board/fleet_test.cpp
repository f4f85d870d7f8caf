/*
 * Drives the fleet without any terminal: each test advances simulated time in passes, collects the
 * bytes due after each one and takes the frames apart again to compare them with what the options
 * or scripts asked for. The remaining tests cover the sensor ids and board names, and how scripts
 * are found, refused and read. Because a pass replaces the bytes due, a test has to append them to
 * its own streams before making the next.
 */
#include "board/fleet.h"
#include "board/fleet_frames.h"
#include "board/fleet_run.h"
#include "board/script_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

namespace thermavik::board {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Answers no for whatever step it is asked about, so the tests here depend on simulated time
// alone.
bool NeverReached(const Step&) {
    return false;
}

TEST(FleetSensorId, EachBoardHasItsOwnAndTheSeedPicksThemAgain) {
    std::set<std::array<std::uint8_t, 8>> ids;
    for (int number = 1; number <= 1000; ++number) {
        const auto id = FleetSensorId(7, number);
        EXPECT_EQ(id[0], 0x28) << "a DS18B20's family code";
        EXPECT_EQ(id, FleetSensorId(7, number));
        ids.insert(id);
    }
    // The set drops duplicates, so a full count proves that no two of the thousand boards share an
    // id.
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_NE(FleetSensorId(7, 1), FleetSensorId(8, 1));
    // The number is padded to three digits, or to as many as the fleet's size has: 12 of 1000
    // becomes 0012. Names of one fleet therefore sort in board order.
    EXPECT_EQ(BoardName(7, 3), "board-007");
    EXPECT_EQ(BoardName(12, 1000), "board-0012");
}

// Passes every 50 ms of a simulated minute: at each, every board has sent what the line rate
// allows by then, within one frame, and every byte is its own board's frames.
TEST(Fleet, EveryBoardKeepsTheLineRateWithItsOwnFrames) {
    Options common;
    common.waveMin = 20;
    common.waveMax = 28;
    common.wavePeriod = 10;
    Fleet fleet(common, 3, {});
    std::vector<std::vector<std::uint8_t>> streams(3);
    for (int pass = 1; pass <= 1200; ++pass) {
        // Multiplying instead of adding 0.05 each time keeps rounding errors from piling up over
        // the 1200 passes.
        const double now = pass * 0.05;
        fleet.pass(now, NeverReached);
        for (int i = 0; i < 3; ++i) {
            auto& s = streams[std::size_t(i)];
            s.insert(s.end(), fleet.due(i).begin(), fleet.due(i).end());
            // The total since the start is compared, not the bytes of one pass, so even a small
            // drift in the rate would add up and fail. The extra byte allows for a fraction of a
            // byte that is not yet due.
            ASSERT_GE(double(s.size()) + 1, now * kLineBytesPerSecond) << "board " << i;
            ASSERT_LE(double(s.size()), now * kLineBytesPerSecond + 30) << "board " << i;
        }
    }
    std::set<double> firstReadings;
    for (int i = 0; i < 3; ++i) {
        int bad = 0;
        const auto frames = FramesIn(streams[std::size_t(i)], &bad);
        // FramesIn skips bytes that belong to no frame without counting them, so only this
        // comparison of lengths shows that the stream holds nothing else and ends on a whole
        // frame.
        EXPECT_EQ(frames.size() * telemetry::kFrameLength, streams[std::size_t(i)].size());
        EXPECT_EQ(bad, 0);
        for (const SeenFrame& f : frames) {
            ASSERT_EQ(f.id, FleetSensorId(1, i + 1));
        }
        firstReadings.insert(frames.front().celsius);
    }
    EXPECT_EQ(firstReadings.size(), 3u) << "each board's wave has its own phase";
}

TEST(Fleet, AFolderOfScriptsGivesEachBoardOneInTurn) {
    TempDir dir;
    WriteBytes(dir.path() / "b.script", "frames 3 30\nclose\n");
    // Written second but expected first: scripts are taken in order of name, not of creation. The
    // drop costs one of the two frames at 21, which leaves 20, 20, 21.
    WriteBytes(dir.path() / "a.script", "frames 2 20\nsilence 1000\ndrop 30\nframes 2 21\n");
    WriteBytes(dir.path() / "notes.txt", "not a script");
    std::string error;
    const auto scripts = FleetScripts(dir.path().string(), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(scripts.size(), 2u);

    Fleet fleet(Options{}, 3, scripts);
    std::vector<std::vector<std::uint8_t>> streams(3);
    for (double now = 0.05; now < 3; now += 0.05) {
        fleet.pass(now, NeverReached);
        for (int i = 0; i < 3; ++i) {
            auto& s = streams[std::size_t(i)];
            s.insert(s.end(), fleet.due(i).begin(), fleet.due(i).end());
        }
        // The silence of 1000 ms starts only after two frames, so boards running a.script cannot
        // have finished within the first second.
        if (now < 1) {
            EXPECT_FALSE(fleet.allEnded());
        }
    }
    EXPECT_TRUE(fleet.allEnded());
    // Two scripts for three boards: the first and third run a.script and the second runs b.script.
    const std::vector<double> expected[] = {{20, 20, 21}, {30, 30, 30}, {20, 20, 21}};
    for (int i = 0; i < 3; ++i) {
        std::vector<double> readings;
        for (const SeenFrame& f : FramesIn(streams[std::size_t(i)])) {
            readings.push_back(f.celsius);
        }
        EXPECT_EQ(readings, expected[i]) << "board " << i + 1 << ": the dropped frame is gone";
    }
}

TEST(Fleet, ScriptsThatCannotBeHadSayWhy) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<fs::path(const fs::path&)> make; // gives what --script names
        const char* reason;
    } cases[] = {
        {"missing file", [](const fs::path& d) { return d / "none.script"; }, "cannot read"},
        {"folder without scripts", [](const fs::path& d) { return d; },
         "holds no file whose name ends in"},
        {"script that does not parse",
         [](const fs::path& d) {
             // "ten" is not a number, and the message has to give both the file and the line
             // within it.
             WriteBytes(d / "bad.script", "frames ten 25\n");
             return d;
         },
         "bad.script: script line 1"},
#ifndef _WIN32
        // A folder of scripts is looked through, not named file by file: what another user
        // may have put there is not read.
        {"link in a folder",
         [](const fs::path& d) {
             // The target's own name does not end in .script, so the link is the only candidate in
             // the folder and the refusal must be about it.
             WriteBytes(d / "secret", "a line of someone else's\n");
             fs::create_symlink(d / "secret", d / "x.script");
             return d;
         },
         "x.script: a symbolic link"},
        {"script others may write",
         [](const fs::path& d) {
             WriteBytes(d / "open.script", "frames 1 25\n");
             fs::permissions(d / "open.script", fs::perms::others_write, fs::perm_options::add);
             return d;
         },
         "open.script: others may write it"},
#endif
    };
    // Each case gets a fresh folder, since a file left by an earlier case could cause the refusal
    // instead.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = c.make(dir.path()).string();
        std::string error;
        EXPECT_TRUE(FleetScripts(path, error).empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        // The reason alone is not enough: the message must also contain the path, so that a user
        // can tell which file or folder is meant.
        EXPECT_NE(error.find(dir.path().string()), std::string::npos) << c.name << ": " << error;
    }
}

#ifndef _WIN32
// The folder checked is the folder listed and read: one swapped for a link to another folder
// after it was opened gives neither the other folder's scripts nor its files of the same names.
TEST(ScriptFolder, ListsAndReadsTheFolderItOpenedAfterItsPathLeadsElsewhere) {
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir.path() / "scripts");
    fs::create_directories(dir.path() / "elsewhere");
    WriteBytes(dir.path() / "scripts" / "mine.script", "frames 1 25\n");
    WriteBytes(dir.path() / "elsewhere" / "mine.script", "frames 1 99\n");
    WriteBytes(dir.path() / "elsewhere" / "theirs.script", "frames 1 99\n");
    // Has to be opened before the rename below, as the test is about a folder already held when
    // its path changes.
    const ScriptFolder folder((dir.path() / "scripts").string());
    ASSERT_EQ(folder.error(), "");
    fs::rename(dir.path() / "scripts", dir.path() / "moved");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "scripts");
    std::string error;
    const auto scripts = folder.scripts(error);
    // The name is still built from the path as given, although that path now leads to the other
    // folder. A listing made through the path would also have returned theirs.script.
    EXPECT_EQ(scripts, std::vector<std::string>{(dir.path() / "scripts" / "mine.script").string()});
    ASSERT_EQ(error, "");
    // Passing the folder makes the read go through the one that was opened. Opening the returned
    // path by itself would reach the other mine.script and give 99 instead of 25.
    const auto steps = ReadScript(scripts.front(), error, &folder);
    ASSERT_EQ(error, "");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.front().from, 25);
}
#endif

} // namespace
} // namespace thermavik::board
