// The shutdown signals on POSIX systems: the handlers write the signal's number on a pipe.
// Windows has its own file (shutdown_signals_win.cpp).

#include "os/shutdown_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace thermavik::os {

namespace {
constexpr int kHandled[] = {SIGTERM, SIGINT, SIGHUP};
// Ignored by whoever started the program (nohup), it stays ignored: the hang-up of the
// terminal the monitor was started from is not the end of a monitor meant to outlive it.
constexpr int kKeptIfIgnored = SIGHUP;

bool Ignored(int number) {
    struct sigaction now {};
    return ::sigaction(number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// The handler may only touch this: it runs between any two instructions of the program.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void OnShutdownSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    (void)!::write(writeEnd, &byte, 1); // a full pipe already says enough
    errno = saved;
}
} // namespace

ShutdownSignals::ShutdownSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0) {
        return;
    }
    for (const int fd : ends) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    read_ = ends[0];
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kHandled) {
        if (number != kKeptIfIgnored || !Ignored(number)) {
            ::sigaction(number, &action, nullptr);
            installed_.push_back(number);
        }
    }
}

ShutdownSignals::~ShutdownSignals() {
    if (read_ < 0) {
        return;
    }
    for (const int number : installed_) {
        std::signal(number, SIG_DFL);
    }
    ::close(writeEnd);
    ::close(read_);
    writeEnd = -1;
}

int ShutdownSignals::take() {
    int last = 0;
    unsigned char byte = 0;
    while (read_ >= 0 && ::read(read_, &byte, 1) == 1) {
        last = byte;
    }
    return last;
}

} // namespace thermavik::os
