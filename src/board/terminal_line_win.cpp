#include "board/terminal_line.h"

#include "os/serial_line.h"

#include <utility>
#include <windows.h>

namespace thermavik::board {

namespace {
std::error_code LastError() {
    return {int(::GetLastError()), std::system_category()};
}
} // namespace

TerminalLine& TerminalLine::operator=(TerminalLine&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        peerPath_ = std::move(other.peerPath_);
    }
    return *this;
}

void TerminalLine::close() {
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
        handle_ = nullptr;
    }
}

bool TerminalLine::isOpen() const {
    return handle_ != nullptr;
}

TerminalLine TerminalLine::OpenPseudoTerminal(std::error_code& ec) {
    ec = std::make_error_code(std::errc::not_supported);
    return {};
}

TerminalLine TerminalLine::OpenDevice(const std::string& path, std::error_code& ec) {
    TerminalLine line;
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return line;
    }
    line.handle_ = h;
    line.peerPath_ = path;
    // Only a serial port has line settings; a plain file takes the bytes as they come.
    if (os::SetSerialLine(h, 57600, 'N', 8, 1)) {
        // Reads return at once with what is there; writes wait until the bytes are taken.
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = MAXDWORD;
        ::SetCommTimeouts(h, &timeouts);
    }
    ec.clear();
    return line;
}

std::size_t TerminalLine::write(const std::uint8_t* bytes, std::size_t count, std::error_code& ec) {
    DWORD wrote = 0;
    const DWORD chunk = count > MAXDWORD ? MAXDWORD : DWORD(count);
    if (!::WriteFile(handle_, bytes, chunk, &wrote, nullptr)) {
        ec = LastError();
        return 0;
    }
    ec.clear();
    return wrote;
}

void TerminalLine::discardInput() {
    ::PurgeComm(handle_, PURGE_RXCLEAR);
}

// A serial port's flush returns once its bytes are sent, a virtual pair's once the other
// port has them; the bound is the driver's.
void TerminalLine::awaitTaken(std::chrono::milliseconds) {
    ::FlushFileBuffers(handle_);
}

} // namespace thermavik::board
