#include "board/terminal_line.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#include <string>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace thermavik::board {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Every byte value a frame may carry, the line ends and control characters among them.
std::vector<std::uint8_t> AllByteValues() {
    std::vector<std::uint8_t> bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(std::uint8_t(b));
    }
    return bytes;
}

void WriteAll(TerminalLine& line, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::error_code ec;
        const std::size_t n = line.write(bytes.data() + done, bytes.size() - done, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_GT(n, 0u);
        done += n;
    }
}

#ifdef _WIN32

TEST(TerminalLine, SaysThatThisSystemHasNoPseudoTerminals) {
    std::error_code ec;
    const TerminalLine line = TerminalLine::OpenPseudoTerminal(ec);
    EXPECT_EQ(ec, std::errc::not_supported);
    EXPECT_FALSE(line.isOpen());
}

// A far end that never takes the bytes (a pipe nobody reads, as a virtual pair of serial
// ports nobody reads): the wait for them ends with its bound.
TEST(TerminalLine, TheWaitForAFarEndThatNeverTakesTheBytesEndsWithItsBound) {
    const std::string name =
        "\\\\.\\pipe\\thermavik-line-" + std::to_string(::GetCurrentProcessId());
    const HANDLE unread = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                                             PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(unread, INVALID_HANDLE_VALUE) << ::GetLastError();
    {
        std::error_code ec;
        TerminalLine line = TerminalLine::OpenDevice(name, ec);
        ASSERT_FALSE(ec) << ec.message();
        WriteAll(line, AllByteValues());
        line.awaitTaken(std::chrono::milliseconds(200));
    }
    ::CloseHandle(unread);
}

#else

TEST(TerminalLine, APseudoTerminalPassesEveryByteUnchanged) {
    std::error_code ec;
    TerminalLine line = TerminalLine::OpenPseudoTerminal(ec);
    ASSERT_FALSE(ec) << "no pseudo-terminal can be had here: " << ec.message();
    ASSERT_TRUE(line.isOpen());
    const int peer = ::open(line.peerPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0) << line.peerPath();
    // The reader's end raw too, as a serial port is opened.
    termios tio{};
    ASSERT_EQ(::tcgetattr(peer, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(peer, TCSANOW, &tio), 0);

    const std::vector<std::uint8_t> sent = AllByteValues();
    WriteAll(line, sent);
    std::vector<std::uint8_t> received(sent.size());
    std::size_t got = 0;
    while (got < received.size()) {
        const ssize_t n = ::read(peer, received.data() + got, received.size() - got);
        ASSERT_GT(n, 0);
        got += std::size_t(n);
    }
    EXPECT_EQ(received, sent);

    // What the reader sends back is dropped without blocking the writer.
    ASSERT_EQ(::write(peer, "xyz", 3), 3);
    line.discardInput();
    line.discardInput();
    ::close(peer);
}

#endif

TEST(TerminalLine, AMissingDeviceSaysWhy) {
    TempDir dir;
    std::error_code ec;
    const TerminalLine line = TerminalLine::OpenDevice((dir.path() / "ttyNone").string(), ec);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
    EXPECT_FALSE(line.isOpen());
}

TEST(TerminalLine, APlainFileTakesTheBytesAsTheyCome) {
    TempDir dir;
    const auto path = dir.path() / "stream.bin";
    WriteBytes(path, "");
    std::error_code ec;
    {
        TerminalLine line = TerminalLine::OpenDevice(path.string(), ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(line.peerPath(), path.string());
        WriteAll(line, AllByteValues());
        TerminalLine moved = std::move(line);
        // NOLINTNEXTLINE(bugprone-use-after-move): the state a move leaves behind is under test
        EXPECT_FALSE(line.isOpen());
        WriteAll(moved, {'K', 'V'});
    }
    std::vector<std::uint8_t> expected = AllByteValues();
    expected.push_back('K');
    expected.push_back('V');
    const std::string written = ReadBytes(path);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected);
}

} // namespace
} // namespace thermavik::board
