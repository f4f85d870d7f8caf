// Who has a port, with the real program: a stale lock file left in the system's lock folder,
// a port another process holds at the start under --reconnect, and what stderr shows of a
// process name full of terminal escapes. Every wait has a deadline.

#include "e2e/ports_fixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

// One lock file is followed through three states: stale before the start, the monitor's own while
// it runs, and gone after it ends.
TEST(PortsEndToEnd, AStaleLockFileIsSaidAndThePortOpensAnyway) {
    Board board({"--temperature", "25"});
    const fs::path lock = testing::SystemLockFile(board.device);
    // Creating the lock needs write permission on its folder, so a user without it gets a skip
    // rather than a failure.
    if (::access(lock.parent_path().c_str(), W_OK) != 0) {
        GTEST_SKIP() << lock.parent_path() << " cannot be written by this user";
    }
    // What a monitor killed with SIGKILL, or a prank, leaves.
    WriteBytes(lock, "\x1b]0;PWNED\x07\n");
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(board.device));
    // The listing is asked for before the start, because the running monitor puts its own lock in
    // the stale one's place.
    EXPECT_NE(ListedPorts(monitor).find("\nCOM3 = " + board.device +
                                        "  (set by THERMAVIK_COM3, "
                                        "present, stale lock " +
                                        lock.string() + ")\n"),
              std::string::npos);
    monitor.start();
    monitor.waitForLine("thermavik: COM3 (" + board.device + "): stale lock " + lock.string() +
                        " (no process number in it), ignored\n");
    const QJsonObject s = monitor.waitFor(
        [](const QJsonObject& s) { return Caption(s, "shiwenLabel3") == "25.0000"; });
    // A stale lock is told on stderr alone: the port opens, so no message box may appear.
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 0);
    const std::string pid = std::to_string(monitor.process.processId());
    // The number is right-aligned in ten columns and ends with a newline: process 4321 gives six
    // spaces, "4321" and the newline, 11 bytes.
    EXPECT_EQ(testing::ReadBytes(lock), std::string(10 - pid.size(), ' ') + pid + "\n")
        << "replaced by the monitor's own";
    EXPECT_NE(ListedPorts(monitor).find("\nCOM3 = " + board.device +
                                        "  (set by THERMAVIK_COM3, "
                                        "present, held by " +
                                        pid + " (thermavik))\n"),
              std::string::npos);
    // terminate() sends SIGTERM, which a program can catch to tidy up, unlike SIGKILL.
    monitor.process.terminate();
    ASSERT_TRUE(monitor.process.waitForFinished(10000));
    EXPECT_FALSE(fs::exists(lock)) << "removed at the end";
}

// A process that holds a device's flock under a name full of terminal escapes, until it is
// ended.
class EscapingHolder {
public:
    // The child takes the lock and reports through the pipe. The parent's read blocks until that
    // byte arrives, so a monitor started after the constructor finds the device already held.
    explicit EscapingHolder(const std::string& device) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_NAME, "\x1b]0;PWNED\x07", 0, 0, 0);
            // O_NOCTTY keeps the terminal from becoming the child's controlling terminal. The
            // descriptor stays open on purpose, since the flock lasts only as long as it does.
            const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            // The child must not leave the constructor, or a second copy of the test would run on.
            // pause() returns after a handled signal, hence the loop.
            for (;;) {
                ::pause();
            }
        }
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        EXPECT_EQ(held, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~EscapingHolder() { end(); }
    // Waiting for the killed child reaps it and ensures that its flock is gone on return. The
    // guard lets the destructor call this again, and keeps kill() from getting -1, which would
    // signal every process the user may signal.
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    pid_t pid = -1;
};

TEST(PortsEndToEnd, WithReconnectAPortBusyAtTheStartIsTriedAgainUntilItIsFree) {
    Board board({"--temperature", "25"});
    EscapingHolder holder(board.device);
    Monitor monitor;
    monitor.env.insert("THERMAVIK_COM3", Q(board.device));
    monitor.start({"--reconnect"});
    // The control bytes of the name are expected as text: the single byte ESC becomes the four
    // characters \x1b.
    monitor.waitForLine("thermavik: cannot open COM3 (" + board.device + "): held by process " +
                        std::to_string(holder.pid) + " (\\x1b]0;PWNED\\x07)\n");
    monitor.waitForLine("thermavik: waiting for COM3 (" + board.device + ") to be free\n");
    // Three ticks with the port still held give the retries time to write something wrong before
    // stderr is searched.
    monitor.waitFor([](const QJsonObject& s) { return s["state"]["IdleTicks"].toInt() >= 3; });
    EXPECT_EQ(monitor.errors.find("\x1b"), std::string::npos) << "no escape reaches stderr";

    holder.end();
    monitor.waitForLine("thermavik: COM3 (" + board.device + ") is free; the port is open\n");
    const QJsonObject s = monitor.waitFor([](const QJsonObject& s) {
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.0000";
    });
    EXPECT_EQ(s["events"]["messageBoxes"].toInt(), 1) << "the start-up's box alone";
}

} // namespace
} // namespace thermavik::e2e
