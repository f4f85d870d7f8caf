#include "board/terminal_line.h"

#include "os/serial_line.h"

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace thermavik::board {

namespace {
// How often the reader's queue is looked at while it is being emptied.
constexpr auto kTakenCheck = std::chrono::milliseconds(5);

std::error_code LastError() {
    return {errno, std::generic_category()};
}

void SetRaw(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) { // only a terminal has line settings
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}
} // namespace

TerminalLine& TerminalLine::operator=(TerminalLine&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        pseudo_ = std::exchange(other.pseudo_, false);
        peerPath_ = std::move(other.peerPath_);
    }
    return *this;
}

void TerminalLine::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TerminalLine::isOpen() const {
    return fd_ >= 0;
}

TerminalLine TerminalLine::OpenPseudoTerminal(std::error_code& ec) {
    TerminalLine line;
    line.fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (line.fd_ < 0 || ::grantpt(line.fd_) != 0 || ::unlockpt(line.fd_) != 0) {
        ec = LastError();
        line.close();
        return line;
    }
    line.peerPath_ = ::ptsname(line.fd_);
    line.pseudo_ = true;
    SetRaw(line.fd_);
    ec.clear();
    return line;
}

TerminalLine TerminalLine::OpenDevice(const std::string& path, std::error_code& ec) {
    TerminalLine line;
    line.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (line.fd_ < 0) {
        ec = LastError();
        return line;
    }
    line.peerPath_ = path;
    SetRaw(line.fd_);
    ec.clear();
    return line;
}

std::size_t TerminalLine::write(const std::uint8_t* bytes, std::size_t count, std::error_code& ec) {
    for (;;) {
        const ssize_t n = ::write(fd_, bytes, count);
        if (n >= 0) {
            ec.clear();
            return std::size_t(n);
        }
        if (errno != EINTR) {
            ec = LastError();
            return 0;
        }
    }
}

void TerminalLine::discardInput() {
    char sink[256];
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    while (::read(fd_, sink, sizeof sink) > 0) {
    }
    ::fcntl(fd_, F_SETFL, flags);
}

void TerminalLine::awaitTaken(std::chrono::milliseconds bound) {
    if (!pseudo_) {
        ::tcdrain(fd_); // a device sends what it holds; a plain file is no terminal
        return;
    }
    // The reader's queue is seen from its own end, which a second opening shares without
    // taking from it. A reader that holds its end alone keeps it closed to this one (root
    // aside): then it has the whole bound to take the bytes.
    const int far = ::open(peerPath_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const auto end = std::chrono::steady_clock::now() + bound;
    // Bytes still on their way into the queue are not counted yet: it must be seen empty twice.
    for (int empty = 0; empty < 2 && std::chrono::steady_clock::now() < end;) {
        int queued = 0;
        const bool seen = far >= 0 && ::ioctl(far, FIONREAD, &queued) == 0;
        empty = seen && queued == 0 ? empty + 1 : 0;
        std::this_thread::sleep_for(kTakenCheck);
    }
    if (far >= 0) {
        ::close(far);
    }
}

} // namespace thermavik::board
