// The simulator as a user starts it: with --boards its list on stdout, its links, and the
// frames each board's reader gets until the boards' scripts end; one board's last frames.

#include "board/fleet.h"
#include "board/fleet_frames.h"
#include "support/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace thermavik::board {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The simulator started with `args`, its standard output on a pipe.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            args.insert(args.begin(), THERMAVIK_BOARD);
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(THERMAVIK_BOARD, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = ::fdopen(out[0], "r");
    }
    ~Simulator() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::fclose(out_);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    std::string line() {
        char text[256] = {};
        return std::fgets(text, sizeof text, out_) != nullptr ? std::string(text) : "";
    }
    // The exit status once it has ended by itself.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// Everything each line gives until its board goes (its script ends), read side by side.
std::vector<std::vector<std::uint8_t>> ReadUntilGone(const std::vector<int>& fds) {
    std::vector<std::vector<std::uint8_t>> got(fds.size());
    std::vector<pollfd> polls;
    for (const int fd : fds) {
        polls.push_back({fd, POLLIN, 0});
    }
    std::uint8_t block[4096];
    for (std::size_t open = fds.size(); open > 0;) {
        if (::poll(polls.data(), polls.size(), 10000) <= 0) {
            ADD_FAILURE() << "the boards neither sent nor went";
            break;
        }
        for (std::size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0 || polls[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(polls[i].fd, block, sizeof block);
            if (n > 0) {
                got[i].insert(got[i].end(), block, block + n);
            } else {
                ::close(polls[i].fd);
                polls[i].fd = -1;
                --open;
            }
        }
    }
    return got;
}

TEST(FleetEndToEnd, ListsAndLinksTheBoardsAndEachSendsItsWholeScript) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "scripts");
    std::filesystem::create_directories(dir.path() / "links");
    // Silence until every line is open: then the frames.
    WriteBytes(dir.path() / "scripts" / "1.script", "silence 60000 until go\nframes 100 20\n");
    WriteBytes(dir.path() / "scripts" / "2.script", "silence 60000 until go\nframes 100 31.5\n");
    Simulator simulator({"--boards", "3", "--seed", "5", "--script",
                         (dir.path() / "scripts").string(), "--links",
                         (dir.path() / "links").string()});
    std::vector<int> lines(3);
    for (int i = 0; i < 3; ++i) {
        std::istringstream words(simulator.line());
        std::string name, path, id;
        words >> name >> path >> id;
        ASSERT_EQ(name, BoardName(i + 1, 3));
        EXPECT_EQ(std::filesystem::read_symlink(dir.path() / "links" / name), path);
        char expected[17];
        const auto want = FleetSensorId(5, i + 1);
        for (int b = 0; b < 8; ++b) {
            std::snprintf(expected + 2 * b, 3, "%02X", want[std::size_t(b)]);
        }
        EXPECT_EQ(id, expected);
        lines[i] = ::open((dir.path() / "links" / name).c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(lines[i], 0) << path;
    }
    WriteBytes(dir.path() / "scripts" / "go", "");
    const double celsius[3] = {20, 31.5, 20};
    const auto streams = ReadUntilGone(lines);
    for (int i = 0; i < 3; ++i) {
        int bad = 0;
        const auto frames = FramesIn(streams[std::size_t(i)], &bad);
        EXPECT_EQ(frames.size(), 100u) << "board " << i + 1;
        EXPECT_EQ(bad, 0);
        for (const SeenFrame& f : frames) {
            ASSERT_EQ(f.id, FleetSensorId(5, i + 1));
            ASSERT_EQ(f.celsius, celsius[i]);
        }
    }
    EXPECT_EQ(simulator.wait(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "links")) << "the links go with the boards";
}

// Readers that come back for the last frames after a pause, and one that never reads: the
// first get every frame before their lines close, and the last keeps the fleet no longer than
// the bound of the wait.
TEST(FleetEndToEnd, ReadersThatPauseGetEveryFrameAndOneThatNeverReadsHoldsNothingForEver) {
    TempDir dir;
    WriteBytes(dir.path() / "fleet.script", "silence 60000 until go\nframes 100 20\n");
    Simulator simulator({"--boards", "3", "--script", (dir.path() / "fleet.script").string()});
    std::vector<int> lines;
    for (int i = 0; i < 3; ++i) {
        std::istringstream words(simulator.line());
        std::string name, path;
        words >> name >> path;
        lines.push_back(::open(path.c_str(), O_RDWR | O_NOCTTY));
        ASSERT_GE(lines.back(), 0) << path;
    }
    WriteBytes(dir.path() / "go", "");
    // 100 frames take half a second at the line rate: after the pause the streams have ended,
    // and their last bytes wait for their readers.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto streams = ReadUntilGone({lines[0], lines[1]});
    for (const auto& stream : streams) {
        int bad = 0;
        EXPECT_EQ(FramesIn(stream, &bad).size(), 100u);
        EXPECT_EQ(bad, 0);
    }
    EXPECT_EQ(simulator.wait(), 0);
    ::close(lines[2]);
}

// One board whose script ends: a reader that takes the stream a byte at a time still gets
// every frame, although far more than the line holds waits when the last one is written.
TEST(OneBoardEndToEnd, ASlowReaderGetsEveryFrameBeforeTheLineCloses) {
    TempDir dir;
    WriteBytes(dir.path() / "one.script", "silence 60000 until go\nframes 2000 22.5\n");
    Simulator simulator(
        {"--as-fast-as-possible", "--quiet", "--script", (dir.path() / "one.script").string()});
    const std::string shown = simulator.line();
    ASSERT_EQ(shown.rfind("device: ", 0), 0u) << shown;
    const std::string path = shown.substr(8, shown.size() - 9);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    WriteBytes(dir.path() / "go", "");
    std::vector<std::uint8_t> got;
    std::uint8_t piece[1];
    for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) {
        got.insert(got.end(), piece, piece + n);
    }
    ::close(fd);
    int bad = 0;
    EXPECT_EQ(FramesIn(got, &bad).size(), 2000u);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(simulator.wait(), 0);
}

} // namespace
} // namespace thermavik::board

#endif
