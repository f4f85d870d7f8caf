// The board simulator of the Windows cross build under Wine, writing to COM3, which Wine
// gives it as a pseudo-terminal: the Linux side reads the stream at the terminal's other end,
// as a monitor on the far end of a null-modem cable would.

#include "support/pseudo_terminal.h"
#include "support/wine_prefix.h"
#include "telemetry/frame.h"

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace thermavik::windows {
namespace {

constexpr double kLineBytesPerSecond = 5760; // 57600 bit/s, 10 bits a byte
constexpr int kFrames = 400;                 // about two seconds of stream
constexpr int kDeadlineMs = 60000;

using BoardUnderWineTest = testing::WineTest;

TEST_F(BoardUnderWineTest, SendsWholeFramesOnCom3AtTheLineRate) {
    testing::PseudoTerminal com3;
    testing::GiveComPortToWine(wine().path(), 3, com3.device());
    QProcess board;
    ASSERT_TRUE(wine().start(board, THERMAVIK_WINDOWS_BUILD "/thermavik-board.exe",
                             {"--device", "COM3", "--temperature", "21.25", "--frames",
                              QString::number(kFrames), "--quiet"}));

    // The bytes as they come, and when: the first read, and the bytes after it.
    std::vector<std::uint8_t> stream;
    std::size_t firstRead = 0;
    QElapsedTimer sinceFirstRead;
    QElapsedTimer deadline;
    deadline.start();
    while (stream.size() < std::size_t(kFrames) * telemetry::kFrameLength &&
           deadline.elapsed() < kDeadlineMs) {
        const std::vector<std::uint8_t> bytes = com3.read(100);
        if (!bytes.empty() && stream.empty()) {
            sinceFirstRead.start();
            firstRead = bytes.size();
        }
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    const double seconds = double(sinceFirstRead.elapsed()) / 1000;

    EXPECT_TRUE(board.waitForFinished(kDeadlineMs));
    EXPECT_EQ(board.exitCode(), 0) << board.readAllStandardError().toStdString();
    EXPECT_EQ(board.readAllStandardOutput().trimmed().toStdString(), "device: COM3");
    ASSERT_EQ(stream.size(), std::size_t(kFrames) * telemetry::kFrameLength);
    telemetry::FrameFields fields;
    fields.tempWhole = 21;
    fields.tempFrac = 4; // sixteenths
    const auto frame = telemetry::EncodeFrame(fields);
    for (int i = 0; i < kFrames; ++i) {
        const auto at = stream.begin() + std::ptrdiff_t(i) * std::ptrdiff_t(frame.size());
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), at)) << "frame " << i;
    }

    // The simulator waits a frame's time after each frame: what came after the first read was
    // written a frame or two after it at the earliest, and cannot arrive faster than that.
    const double after = double(stream.size() - firstRead);
    const double leastSeconds = (after - 2.0 * telemetry::kFrameLength) / kLineBytesPerSecond;
    EXPECT_GE(seconds, leastSeconds) << after << " bytes came faster than the line rate";
    std::printf("wine: %.0f bytes in %.2f s after the first read: %.0f bytes/s\n", after, seconds,
                after / seconds);
}

} // namespace
} // namespace thermavik::windows
