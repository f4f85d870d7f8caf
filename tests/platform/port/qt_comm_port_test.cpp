/*
 * Drives a serial port object against a pseudo-terminal, so real bytes, terminal settings and a
 * vanishing device reach it without hardware. The fixture names the pseudo-terminal in an
 * environment variable, the port resolves COM5 through it on opening, and what arrives is
 * collected in a vector by the OnComm handler. Delivery runs on the Qt event loop, so the tests
 * write to the far end and then spin the loop with qWaitFor until the expected state comes or five
 * seconds pass.
 */
#include "platform/port/qt_comm_port.h"

#include "os/port_device.h"

#include "support/pseudo_terminal.h"
#include "support/qt_app.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace thermavik::platform {
namespace {

using testing::PseudoTerminal;

class QtCommPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        ::setenv("THERMAVIK_COM5", pty.device().c_str(), 1);
        port.OnComm = [this] {
            // One input() per receive event, so the entries of chunks keep the boundaries the port
            // delivered; other events are ignored.
            if (port.commEvent() == core::kCommEventReceive) {
                chunks.push_back(port.input());
            }
        };
    }
    void TearDown() override { ::unsetenv("THERMAVIK_COM5"); }
    void open() {
        port.setCommPort(5);
        port.setSettings("57600,N,8,1");
        port.setRThreshold(60);
        port.setInputLen(60);
        port.setPortOpen(true);
        // Done after opening, so bytes already waiting on the device cannot shift the start of the
        // first chunk.
        port.setInBufferCount(0);
    }
    static std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first) {
        return testing::CountingBytes(n, first);
    }

    PseudoTerminal pty;
    // COMn is the device THERMAVIK_COMn names when the port opens, else the system's default.
    QtCommPort port{[](int number) -> std::optional<std::string> {
        const char* device = std::getenv(("THERMAVIK_COM" + std::to_string(number)).c_str());
        return device != nullptr ? device : os::DefaultDevice(number);
    }};
    std::vector<std::vector<std::uint8_t>> chunks;
};

TEST_F(QtCommPortTest, ReceivesSixtyByteChunksFromAPseudoTerminal) {
    open();
    ASSERT_TRUE(port.portOpen());
    EXPECT_EQ(port.deviceName(), pty.device());
    // 150 bytes make two chunks, 0 to 59 and 60 to 119; the last 30 stay below the threshold of 60
    // and raise no event.
    pty.write(Bytes(150, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() == 2; }, 5000));
    EXPECT_EQ(chunks[0], Bytes(60, 0));
    EXPECT_EQ(chunks[1], Bytes(60, 60));
}

TEST_F(QtCommPortTest, ClosingThePortLeavesTheDeviceAsItWasFound) {
    // Terminal settings belong to the device, not to a descriptor, so this second one sees what
    // the port changes.
    const int other = ::open(pty.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(other, &before), 0);
    ::cfsetspeed(&before, B9600);
    // Line mode and 9600 baud both differ from what the port sets, so a missing restore would
    // show.
    before.c_lflag |= ICANON;
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &before), 0);
    open();
    termios tio{};
    ASSERT_EQ(::tcgetattr(other, &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B57600));
    EXPECT_EQ(tio.c_lflag & ICANON, 0u);
    port.setPortOpen(false);
    ASSERT_EQ(::tcgetattr(other, &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600));
    EXPECT_NE(tio.c_lflag & ICANON, 0u);
    ::close(other);
}

TEST_F(QtCommPortTest, BytesReadAheadCountTowardsTheNextChunk) {
    open();
    pty.write(Bytes(90, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() == 1; }, 5000));
    // Thirty bytes wait in the port's own buffer; thirty more make the next chunk.
    pty.write(Bytes(30, 90));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks.size() == 2; }, 5000));
    EXPECT_EQ(chunks[1], Bytes(60, 60));
}

TEST_F(QtCommPortTest, InBufferCountZeroDiscardsWhatWaits) {
    open();
    pty.write(Bytes(30, 0));
    QTest::qWait(100); // let the bytes reach the port's buffers
    // Were the thirty bytes to survive this, the next chunk would hold 0 to 29 and then 100 to
    // 129.
    port.setInBufferCount(0);
    pty.write(Bytes(60, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 5000));
    EXPECT_EQ(chunks[0], Bytes(60, 100));
}

TEST_F(QtCommPortTest, AVanishedDeviceClosesThePort) {
    open();
    int gone = 0;
    port.OnDeviceGone = [&] { ++gone; };
    ::testing::internal::CaptureStderr();
    pty.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, 5000));
    // Leaves time for a second report to turn up; the message and the counter must still show one.
    QTest::qWait(200);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: COM5 (" + pty.device() + ") went away\n");
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(port.portOpen());
    EXPECT_NO_THROW(port.setInBufferCount(0));
    EXPECT_TRUE(port.input().empty());
}

TEST_F(QtCommPortTest, APortClosedByAVanishedDeviceOpensAgainOnANewOne) {
    open();
    pty.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.portOpen(); }, 5000));
    PseudoTerminal replacement;
    ::setenv("THERMAVIK_COM5", replacement.device().c_str(), 1);
    // The resolver reads the variable again at this opening, so the same port object reaches the
    // replacement under the same number.
    open();
    ASSERT_TRUE(port.portOpen());
    replacement.write(Bytes(60, 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chunks.empty(); }, 5000));
    EXPECT_EQ(chunks[0], Bytes(60, 7));
}

TEST_F(QtCommPortTest, AMissingDeviceAndAnOpenPortAreRefused) {
    ::setenv("THERMAVIK_COM6", "/dev/thermavik-no-such-device", 1);
    port.setCommPort(6);
    try {
        port.setPortOpen(true);
        ADD_FAILURE() << "a missing device opened";
    } catch (const core::CommError& e) {
        EXPECT_STREQ(e.what(), "cannot open COM6 (/dev/thermavik-no-such-device): no such device");
    }
    EXPECT_FALSE(port.portOpen());
    ::unsetenv("THERMAVIK_COM6");
    // After the refusal the same object goes back to COM5; once it is open, its number can no
    // longer be changed.
    open();
    EXPECT_THROW(port.setCommPort(2), core::CommError);
    EXPECT_THROW(port.setCommPort(0), core::CommError);
}

} // namespace
} // namespace thermavik::platform
