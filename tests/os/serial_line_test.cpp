#include "os/serial_line.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace thermavik::os {
namespace {

// The device end of a new pseudo-terminal, opened as the port opens its device.
class SerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0) << "no pseudo-terminal";
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        device_ = ::open(::ptsname(master_), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(device_, 0);
    }
    void TearDown() override {
        ::close(device_);
        ::close(master_);
    }
    termios settings() const {
        termios tio{};
        EXPECT_EQ(::tcgetattr(device_, &tio), 0);
        return tio;
    }

    int master_ = -1;
    int device_ = -1;
};

TEST_F(SerialLineTest, TheMonitorsLineIsRawEightBitsNoParityOneStopAtItsSpeed) {
    ASSERT_TRUE(SetSerialLine(device_, 57600, 'N', 8, 1));
    const termios tio = settings();
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B57600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw: no line editing, no echo";
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u) << "raw: no flow control, no mapping";
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// A pseudo-terminal keeps the speed; its character size, parity and stop bits are its own.
TEST_F(SerialLineTest, EachSpeedAskedIsSet) {
    for (const auto& [baud, speed] :
         {std::pair{9600, speed_t(B9600)}, {19200, B19200}, {115200, B115200}, {57600, B57600}}) {
        ASSERT_TRUE(SetSerialLine(device_, baud, 'E', 7, 2)) << baud;
        const termios tio = settings();
        EXPECT_EQ(::cfgetispeed(&tio), speed) << baud;
        EXPECT_EQ(::cfgetospeed(&tio), speed) << baud;
    }
}

TEST_F(SerialLineTest, ASpeedTheSystemDoesNotKnowIsRefused) {
    EXPECT_FALSE(SetSerialLine(device_, 12345, 'N', 8, 1));
    EXPECT_FALSE(SetSerialLine(-1, 57600, 'N', 8, 1));
}

} // namespace
} // namespace thermavik::os
#endif
