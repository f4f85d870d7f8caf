/*
 * Runs simulated boards against real pseudo-terminals and checks what a reader at the other end
 * receives, and how the links to those terminals come and go. Simulated time is advanced by hand,
 * so the number of frames to expect follows from the passes made and not from the machine's speed.
 * On Windows the only check is that the lines report themselves as unsupported.
 */
#include "board/fleet.h"
#include "board/fleet_frames.h"
#include "board/fleet_lines.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace thermavik::board {
namespace {

using testing::TempDir;

#ifdef _WIN32

TEST(FleetLines, SayThatThisSystemHasNoPseudoTerminals) {
    std::string failure;
    FleetLines lines(2, failure);
    EXPECT_NE(failure.find("no pseudo-terminals"), std::string::npos) << failure;
}

#else

// A monitor's end of a board's line: opened raw by the pseudo-terminal's own settings.
class Reader {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling one, and O_NONBLOCK lets
    // take() return once nothing more is waiting.
    explicit Reader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Reader() { close(); }
    // A copy would hold the same descriptor, and both destructors would close it.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Marks the descriptor as gone, so the destructor after an explicit close() does not
            // close a number that may since belong to another file.
            fd_ = -1;
        }
    }
    // What has arrived so far.
    std::vector<std::uint8_t> take() {
        std::vector<std::uint8_t> got;
        std::uint8_t block[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, block, sizeof block)) > 0) {
            got.insert(got.end(), block, block + n);
        }
        return got;
    }

private:
    int fd_;
};

// One pass of the fleet over its lines at simulated time `now`, as the simulator makes them.
void Pass(Fleet& fleet, FleetLines& lines, double now) {
    lines.look();
    fleet.pass(now, [](const Step&) { return false; });
    for (int i = 0; i < fleet.size(); ++i) {
        // due(i) holds the bytes of the latest pass alone, so they have to be sent before the next
        // pass.
        lines.send(i, fleet.due(i));
    }
}

TEST(FleetLines, EachReaderGetsItsBoardsFramesAndABoardGoesOnWhileItsReaderIsAway) {
    std::string failure;
    FleetLines lines(3, failure);
    ASSERT_EQ(failure, "") << "no pseudo-terminals can be had here";
    Fleet fleet(Options{}, 3, {});
    Reader first(lines.path(0)), third(lines.path(2));
    ASSERT_TRUE(first.isOpen() && third.isOpen());
    double now = 0;
    for (int pass = 0; pass < 4; ++pass) {
        Pass(fleet, lines, now += 0.05);
    }
    EXPECT_TRUE(lines.heard(0));
    EXPECT_FALSE(lines.heard(1)) << "nobody has opened the second board's line yet";
    const auto firstFrames = FramesIn(first.take());
    // Four passes of 0.05 s make 0.2 s, about 40 frames at some 200 a second; the bound leaves
    // room for a frame cut off at the end.
    EXPECT_GE(firstFrames.size(), 38u);
    for (const SeenFrame& f : firstFrames) {
        ASSERT_EQ(f.id, FleetSensorId(1, 1));
    }

    third.close();
    Pass(fleet, lines, now += 0.05);
    EXPECT_FALSE(lines.heard(2));
    Pass(fleet, lines, now += 0.05);
    EXPECT_FALSE(first.take().empty()) << "the other boards go on";

    Reader back(lines.path(2));
    ASSERT_TRUE(back.isOpen());
    Pass(fleet, lines, now += 0.05);
    EXPECT_TRUE(lines.heard(2));
    int bad = 0;
    const auto frames = FramesIn(back.take(), &bad);
    // One pass of 0.05 s is worth about 10 frames. Had the two passes made without a reader been
    // kept, some 20 more would arrive here.
    EXPECT_GE(frames.size(), 9u) << "the board streams to its reader again";
    EXPECT_LE(frames.size(), 11u) << "and nothing kept from while its reader was away";
    EXPECT_EQ(bad, 0);
    for (const SeenFrame& f : frames) {
        ASSERT_EQ(f.id, FleetSensorId(1, 3));
    }
}

TEST(FleetLines, LinksNameTheBoardsLeaveOtherFilesAloneAndGoAtTheEnd) {
    TempDir dir;
    // One name is taken by a leftover link and the other by a plain file, the two cases that
    // link() has to tell apart.
    std::filesystem::create_symlink("/dev/null", dir.path() / "board-001");
    testing::WriteBytes(dir.path() / "board-002", "a user's file");
    std::string paths[2];
    {
        std::string failure;
        FleetLines lines(2, failure);
        ASSERT_EQ(failure, "");
        const std::string error = lines.link(dir.path().string(), {"board-001", "board-002"});
        EXPECT_NE(error.find("board-002 is there and is not a link"), std::string::npos) << error;
        // The refusal of the second name does not undo the first board's link.
        EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "board-001"), lines.path(0))
            << "an old link is replaced";
        EXPECT_EQ(testing::ReadBytes(dir.path() / "board-002"), "a user's file");
        std::filesystem::remove(dir.path() / "board-002");
        FleetLines more(2, failure);
        ASSERT_EQ(more.link(dir.path().string(), {"board-002"}), "");
        paths[1] = more.path(0);
        EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "board-002"), paths[1]);
    }
    // Both fleets' lines have been destroyed at the end of the block above, and their links must
    // have gone with them.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "board-001"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "board-002"));

    std::string failure;
    FleetLines lines(1, failure);
    const std::string missing = (dir.path() / "none").string();
    const std::string error = lines.link(missing, {"board-001"});
    EXPECT_NE(error.find("cannot use the folder " + missing), std::string::npos) << error;
}

#endif

} // namespace
} // namespace thermavik::board
