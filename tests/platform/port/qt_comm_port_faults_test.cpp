// The serial backend when the device is shared: another reader, a second name, a hang-up.

#include "platform/port/qt_comm_port.h"

#include "os/port_lock.h"
#include "support/monitor_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/qt_app.h"

#include <QSocketNotifier>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace thermavik::platform {
namespace {

using testing::CountingBytes;
using testing::PseudoTerminal;

// Discards what waits on the device between the port's ready-read notification and its read,
// as another program reading or flushing the same device does.
class InputThief : public QObject {
public:
    explicit InputThief(const std::string& device)
        : fd_(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {
        // A filter on the application object sees an event before the object it is meant for does,
        // which is what lets the theft come ahead of the port's read.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputThief() override {
        QCoreApplication::instance()->removeEventFilter(this);
        ::close(fd_);
    }
    bool armed = false;
    int thefts = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::SockAct) {
            const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
            // The port's read notifier is picked out by its object name. If that name changes,
            // nothing is stolen and the wait for the first theft times out.
            if (notifier != nullptr && notifier->type() == QSocketNotifier::Read &&
                notifier->objectName() == "thermavik-serial-read") {
                ::tcflush(fd_, TCIFLUSH);
                ++thefts;
                // One theft for each arming, so the next write reaches the port whole.
                armed = false;
            }
        }
        // False lets the event go on to the notifier: the port must still be woken, and then find
        // nothing to read.
        return false;
    }

private:
    int fd_;
};

class QtCommPortFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        port.OnComm = [this] {
            // Other events are ignored; input() is called once per receive event, so each entry of
            // `chunks` is what one event offered.
            if (port.commEvent() == core::kCommEventReceive) {
                chunks.push_back(port.input());
            }
        };
        port.OnDeviceGone = [this] { ++gone; };
    }
    // Threshold and input length are both 60, so a write of 60 bytes is enough for one receive
    // event and comes out as one chunk. Throws core::CommError when the device is held.
    static void Open(QtCommPort& p, int number) {
        p.setCommPort(number);
        p.setSettings("57600,N,8,1");
        p.setRThreshold(60);
        p.setInputLen(60);
        p.setPortOpen(true);
        p.setInBufferCount(0);
    }

    // Declared before the port, so the terminal is destroyed after it. The resolver ignores the
    // number it is given: any COM number leads to this terminal.
    PseudoTerminal pty;
    QtCommPort port{[this](int) -> std::optional<std::string> { return pty.device(); }};
    std::vector<std::vector<std::uint8_t>> chunks;
    int gone = 0;
};

TEST_F(QtCommPortFaultsTest, AReadThatFindsNothingKeepsThePortOpenAndReceiving) {
    InputThief thief(pty.device()); // opened before the port, as another program would be
    Open(port, 3);
    thief.armed = true;
    pty.write(CountingBytes(60, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return thief.thefts == 1; }, 5000));
    QTest::qWait(100); // the empty read is handled
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(gone, 0);

    pty.write(CountingBytes(60, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 5000))
        << "reception goes on after the empty read";
    // The second write counts from 100 and the first from 0, so a leftover of the stolen bytes
    // would show here.
    EXPECT_EQ(chunks[0], CountingBytes(60, 100));
    EXPECT_TRUE(port.portOpen());
}

TEST_F(QtCommPortFaultsTest, ASecondNameOfAHeldDeviceFindsItHeld) {
    Open(port, 3);
    testing::TempDir dir;
    const std::string link = (dir.path() / "usb-Board_A1-if00-port0").string();
    std::filesystem::create_symlink(pty.device(), link);
    // Only the path differs from the first port's, so a lock that went by name alone would let
    // this one in.
    QtCommPort second([&](int) -> std::optional<std::string> { return link; });
    try {
        Open(second, 7);
        ADD_FAILURE() << "a device held by the first port opened again under a second name";
    } catch (const core::CommError& e) {
        // Both ports live in this process, so the holder named is the test program itself.
        EXPECT_EQ(std::string(e.what()), "cannot open COM7 (" + link + "): held by process " +
                                             std::to_string(::getpid()) + " (qt_port_tests)");
    }
    EXPECT_FALSE(second.portOpen());
    EXPECT_EQ(second.deviceName(), link) << "the name it was given, for the window and the log";
    EXPECT_TRUE(port.portOpen());
    port.setPortOpen(false);
    Open(second, 7);
    EXPECT_TRUE(second.portOpen()) << "free once the first let go";
}

TEST_F(QtCommPortFaultsTest, AHungUpDeviceClosesThePortOnce) {
    Open(port, 3);
    // A hang-up is how an unplugged adapter ends: every open file of the terminal is cut off.
    const pid_t child = ::fork();
    // vhangup acts on the caller's controlling terminal. The child therefore starts a session of
    // its own, which has none, and gains the terminal by opening it; the test's own terminal is
    // left alone. _exit keeps the child from running the test program's exit handlers or flushing
    // its copied buffers.
    if (child == 0) {
        ::setsid();
        ::signal(SIGHUP, SIG_IGN); // the hang-up's own signal to the terminal's session
        const int fd = ::open(pty.device().c_str(), O_RDWR); // becomes the controlling terminal
        ::_exit(fd >= 0 && ::vhangup() == 0 ? 0 : 97);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A failed open, a refused vhangup and a child killed by a signal all end up here, as the
    // hang-up cannot be relied on.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "cannot hang up a terminal here (vhangup needs CAP_SYS_TTY_CONFIG)";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, 1000))
        << "reported closed within a second";
    // Time for a second report to arrive, which would make `gone` 2.
    QTest::qWait(100);
    EXPECT_EQ(gone, 1);
}

// A port whose lock files are kept in a folder of the test's own.
class QtCommPortLockTest : public QtCommPortFaultsTest {
protected:
    std::filesystem::path lockFile() const { return locks.path() / os::LockFileName(pty.device()); }
    std::string staleLine(const std::string& reason) const {
        return "thermavik: COM3 (" + pty.device() + "): stale lock " + lockFile().string() + " (" +
               reason + "), ignored\n";
    }
    static std::string Pid(pid_t pid) { return std::to_string(pid); }

    testing::TempDir locks;
    // The first folder does not exist and the second does, so these tests also have the port get
    // past a missing lock folder. `locks` must stay declared above, as its path is used here.
    QtCommPort locked{[this](int) -> std::optional<std::string> { return pty.device(); },
                      {locks.path() / "none", locks.path()}};
};

struct StaleCase {
    const char* name;
    std::string content; // PID: this process, ENDED: one that has ended
    std::string reason;
    friend void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }
};

class StaleLock : public QtCommPortLockTest, public ::testing::WithParamInterface<StaleCase> {};

// Replaces every mark, searching from the start each time, so a value that contained its own mark
// would loop for ever; process numbers cannot. The search minds case: in "process ENDED has ended"
// only the first word in capitals changes.
std::string Filled(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

TEST_P(StaleLock, IsSaidWithItsFileIgnoredAndReplaced) {
    // The child is waited for before its number is used: until then it would remain as a zombie,
    // and its number would still name a process.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const auto filled = [&](const std::string& text) {
        return Filled(Filled(text, "PID", Pid(::getpid())), "ENDED", Pid(ended));
    };
    testing::WriteBytes(lockFile(), filled(GetParam().content));
    ::testing::internal::CaptureStderr();
    Open(locked, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), staleLine(filled(GetParam().reason)));
    EXPECT_TRUE(locked.portOpen());
    const std::string pid = Pid(::getpid());
    // The number is right-aligned in ten columns and followed by a newline: process 4321 gives six
    // spaces, "4321" and the newline, 11 bytes in all.
    EXPECT_EQ(testing::ReadBytes(lockFile()), std::string(10 - pid.size(), ' ') + pid + "\n")
        << "replaced by this process's own";
    locked.setPortOpen(false);
    EXPECT_FALSE(std::filesystem::exists(lockFile()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, StaleLock,
    ::testing::Values(StaleCase{"Garbage", "\x1b]0;x\x07\n", "no process number in it"},
                      StaleCase{"EndedProcess", "      ENDED\n", "process ENDED has ended"},
                      StaleCase{"ProcessWithoutTheDevice", "PID\nthermavik\nlab\n",
                                "process PID (qt_port_tests) does not have the device open"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtCommPortLockTest, ALiveHolderWithTheDeviceOpenKeepsIt) {
    // This descriptor alone makes the process named in the lock file count as a holder; the
    // StaleLock case without it is taken for stale.
    const int other = ::open(pty.device().c_str(), O_RDONLY | O_NOCTTY); // locks nothing
    // The file says minicom but the error expected below says qt_port_tests: the name comes from
    // the running process, not from the file.
    testing::WriteBytes(lockFile(), Pid(::getpid()) + "\nminicom\n");
    try {
        Open(locked, 3);
        ADD_FAILURE() << "a port whose lock file's process has it open was opened";
    } catch (const core::CommError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open COM3 (" + pty.device() +
                                             "): held by process " + Pid(::getpid()) +
                                             " (qt_port_tests)");
    }
    EXPECT_FALSE(locked.portOpen());
    ::close(other);
    ::testing::internal::CaptureStderr();
    // The lock file was left as it was by the refused open. Only the closed descriptor differs,
    // and that turns the same content from held into stale.
    Open(locked, 3);
    EXPECT_TRUE(locked.portOpen()) << "stale once its process let the device go";
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        staleLine("process " + Pid(::getpid()) + " (qt_port_tests) does not have the device open"));
}

TEST_F(QtCommPortLockTest, AStaleLockThatCannotBeReplacedIsSaidOnce) {
    std::filesystem::create_directory(lockFile()); // not this user's to replace
    ::testing::internal::CaptureStderr();
    // Each round meets the same directory again, yet the expected output holds the line once, so
    // the port must remember across closing what it has said.
    for (int i = 0; i < 3; ++i) {
        Open(locked, 3);
        EXPECT_TRUE(locked.portOpen());
        locked.setPortOpen(false);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), staleLine("not a regular file"));
    // Neither opening nor closing removed what stood in the lock file's place, and the port opened
    // without a lock file.
    EXPECT_TRUE(std::filesystem::is_directory(lockFile()));
}

} // namespace
} // namespace thermavik::platform
