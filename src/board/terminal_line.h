#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace thermavik::board {

// The end of a serial line that a program writes: a new pseudo-terminal, whose other end a
// reader opens like a serial port, or an existing device. A terminal is set raw at 57600 8N1,
// so nothing is echoed or translated; anything else (a plain file) is written as it is.
class TerminalLine {
public:
    // A new pseudo-terminal; peerPath() names the end a reader opens. Windows has none: there
    // it fails with std::errc::not_supported (a pair of virtual serial ports stands in).
    static TerminalLine OpenPseudoTerminal(std::error_code& ec);
    // An existing device or file, opened for reading and writing.
    static TerminalLine OpenDevice(const std::string& path, std::error_code& ec);

    TerminalLine(TerminalLine&& other) noexcept { *this = std::move(other); }
    TerminalLine& operator=(TerminalLine&& other) noexcept;
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;
    ~TerminalLine() { close(); }

    bool isOpen() const;
    const std::string& peerPath() const { return peerPath_; }

    // Writes what it can of the bytes and returns how many it took; 0 with `ec` set when it
    // took none (the far end of a pseudo-terminal not open yet, a device gone).
    std::size_t write(const std::uint8_t* bytes, std::size_t count, std::error_code& ec);
    // Drops whatever the far end sent, without waiting.
    void discardInput();
    // Waits until the far end has taken every byte written, `bound` at most, as closing the
    // line throws away what its reader has not taken: a device sends what it holds first, a
    // pseudo-terminal's reader empties its queue.
    void awaitTaken(std::chrono::milliseconds bound);

private:
    TerminalLine() = default;
    void close();

    // The line's handle (a HANDLE) on Windows, its descriptor elsewhere: each system's file
    // uses its own.
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
    bool pseudo_ = false; // a pseudo-terminal made here, whose far end is peerPath_
#endif
    std::string peerPath_;
};

} // namespace thermavik::board
