#include "board/terminal_line.h"

#include "os/serial_line.h"

#include <algorithm>
#include <utility>
#include <windows.h>

namespace thermavik::board {

namespace {
// A flush cancelled when the bound passed is looked at this often, so many times, to end.
constexpr DWORD kCancelCheckMs = 10;
constexpr int kCancelChecks = 10;

std::error_code LastError() {
    return {int(::GetLastError()), std::system_category()};
}

DWORD WINAPI Flush(void* handle) {
    ::FlushFileBuffers(static_cast<HANDLE>(handle));
    return 0;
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
// port has them, which is never while nobody reads it: the flush runs on a thread of its own,
// cancelled when the bound passes (again until it ends: the cancel may come before the flush
// has begun).
void TerminalLine::awaitTaken(std::chrono::milliseconds bound) {
    const HANDLE flusher = ::CreateThread(nullptr, 0, Flush, handle_, 0, nullptr);
    if (flusher == nullptr) {
        return; // the line closes without the wait
    }
    const DWORD wait = DWORD(std::max<std::chrono::milliseconds::rep>(0, bound.count()));
    bool ended = ::WaitForSingleObject(flusher, wait) == WAIT_OBJECT_0;
    for (int check = 0; !ended && check < kCancelChecks; ++check) {
        ::CancelSynchronousIo(flusher);
        ended = ::WaitForSingleObject(flusher, kCancelCheckMs) == WAIT_OBJECT_0;
    }
    if (!ended) {
        // A flush that no cancel ends still uses the line: it is left open, not closed under
        // it, and goes with the process.
        handle_ = nullptr;
    }
    ::CloseHandle(flusher);
}

} // namespace thermavik::board
