#include "board/link.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace thermavik::board {

namespace {
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "thermavik-board: %s\n", message.c_str());
    std::exit(2);
}
} // namespace

Link::Link(const Options& o, const volatile std::sig_atomic_t& stop) : options_(o), stop_(stop) {
    if (o.device.empty()) {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) {
            Fail(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
        }
        device_ = ::ptsname(fd_);
    } else {
        fd_ = ::open(o.device.c_str(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) {
            Fail("cannot open " + o.device + ": " + std::strerror(errno));
        }
        device_ = o.device;
    }
    // Raw, so that nothing is echoed or translated, at the board's line settings.
    termios tio{};
    if (::tcgetattr(fd_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ::clock_gettime(CLOCK_MONOTONIC, &next_);
}

Link::~Link() {
    ::close(fd_);
}

void Link::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
        if (dropping_ > 0) {
            const std::size_t skip =
                std::min<std::size_t>(std::size_t(dropping_), bytes.size() - done);
            dropping_ -= long(skip);
            done += skip;
            continue;
        }
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (errno == EINTR) {
            continue;
        } else {
            // Nobody has the other end open (the monitor is not started yet, or was
            // closed): wait and try again rather than end the stream.
            wait(0.05);
        }
    }
    if (!options_.asFastAsPossible) {
        advance(double(bytes.size()) / options_.rate);
    }
    drain();
}

void Link::wait(double seconds) {
    if (options_.asFastAsPossible) {
        ::clock_gettime(CLOCK_MONOTONIC, &next_);
    }
    advance(seconds);
}

void Link::advance(double seconds) {
    const long ns = next_.tv_nsec + long(seconds * 1e9);
    next_.tv_sec += ns / 1000000000L;
    next_.tv_nsec = ns % 1000000000L;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) == EINTR && !stop_) {
    }
}

// The monitor never sends, but whatever comes back must not fill the buffer.
void Link::drain() {
    if (options_.device.empty()) {
        char sink[256];
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        while (::read(fd_, sink, sizeof sink) > 0) {
        }
        ::fcntl(fd_, F_SETFL, flags);
    }
}

} // namespace thermavik::board
