// The serial backend when the device is shared: another reader, a second name, a hang-up.

#include "platform/qt_comm_port.h"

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
    // A filter on the application sees an event before its receiver does, which is the gap between
    // notification and read that the theft needs. The descriptor is the thief's own and is closed
    // in the destructor.
    explicit InputThief(const std::string& device)
        : fd_(::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputThief() override {
        QCoreApplication::instance()->removeEventFilter(this);
        ::close(fd_);
    }
    // Good for one theft: the test sets it and the filter clears it after flushing.
    bool armed = false;
    int thefts = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::SockAct) {
            // Other objects receive socket events too, so the notifier is picked by its type and
            // object name. If the port named its read notifier differently, nothing would be
            // stolen and the test would run into its timeout.
            const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
            if (notifier != nullptr && notifier->type() == QSocketNotifier::Read &&
                notifier->objectName() == "thermavik-serial-read") {
                ::tcflush(fd_, TCIFLUSH);
                ++thefts;
                armed = false;
            }
        }
        // The event is passed on, so the port still reacts to it and finds nothing to read.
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
            if (port.commEvent() == serial::kCommEventReceive) {
                chunks.push_back(port.input());
            }
        };
        port.OnDeviceGone = [this] { ++gone; };
    }
    // Takes the port as an argument so that a second one can be opened with the same settings.
    static void Open(QtCommPort& p, int number) {
        p.setCommPort(number);
        p.setSettings("57600,N,8,1");
        p.setRThreshold(60);
        p.setInputLen(60);
        p.setPortOpen(true);
        p.setInBufferCount(0);
    }

    PseudoTerminal pty;
    // The number is ignored: whatever COM port is asked for, it is this terminal.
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

    // Starts at 100 to tell this chunk from the stolen one, which held 0 to 59.
    pty.write(CountingBytes(60, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 5000))
        << "reception goes on after the empty read";
    EXPECT_EQ(chunks[0], CountingBytes(60, 100));
    EXPECT_TRUE(port.portOpen());
}

TEST_F(QtCommPortFaultsTest, ASecondNameOfAHeldDeviceFindsItHeld) {
    Open(port, 3);
    testing::TempDir dir;
    const std::string link = (dir.path() / "usb-Board_A1-if00-port0").string();
    std::filesystem::create_symlink(pty.device(), link);
    // Only the path differs; it leads to the same terminal, so the hold has to be found by the
    // device and not by its name.
    QtCommPort second([&](int) -> std::optional<std::string> { return link; });
    try {
        Open(second, 7);
        ADD_FAILURE() << "a device held by the first port opened again under a second name";
    } catch (const serial::CommError& e) {
        // Both ports live in this process, so the holder named is the test program itself, and
        // renaming that program would change the text.
        EXPECT_EQ(std::string(e.what()), "cannot open COM7 (" + link + "): held by process " +
                                             std::to_string(::getpid()) + " (platform_tests)");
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
    // The child starts a session of its own because only a session leader without a terminal can
    // gain one by opening it, and vhangup acts on the caller's controlling terminal. It leaves
    // through _exit so that exit handlers copied from the parent do not run.
    if (child == 0) {
        ::setsid();
        ::signal(SIGHUP, SIG_IGN); // the hang-up's own signal to the terminal's session
        const int fd = ::open(pty.device().c_str(), O_RDWR); // becomes the controlling terminal
        ::_exit(fd >= 0 && ::vhangup() == 0 ? 0 : 97);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Anything but exit status 0 means that no hang-up took place, so there is nothing to test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "cannot hang up a terminal here (vhangup needs CAP_SYS_TTY_CONFIG)";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, 1000))
        << "reported closed within a second";
    // Gives a second report time to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(gone, 1);
}

} // namespace
} // namespace thermavik::platform
