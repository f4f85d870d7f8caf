#include "board/fleet_lines.h"

#include "os/shared_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace thermavik::board {

namespace {
// Descriptors beyond the lines': the standard ones, the folder, a script being read.
constexpr rlim_t kOtherFiles = 64;

std::string Reason() {
    return std::strerror(errno);
}

// Enough open files for `count` lines, raised up to the hard limit; why not otherwise.
std::string RaiseFileLimit(int count) {
    rlimit limit{};
    const rlim_t need = rlim_t(count) + kOtherFiles;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= need) {
        return {};
    }
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < need) {
        return std::to_string(count) + " boards need " + std::to_string(need) +
               " open files; the hard limit is " + std::to_string(limit.rlim_max) + " (ulimit -Hn)";
    }
    limit.rlim_cur = need;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::string()
                                                   : "cannot raise the limit of "
                                                     "open files: " +
                                                         Reason();
}

// A new pseudo-terminal, raw, never waiting; -1 when none can be had.
int OpenLine(std::string& path) {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128];
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 ||
        ::ptsname_r(fd, name, sizeof name) != 0) {
        const int saved = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        errno = saved;
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        tio.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    // The far end opened and closed once: from then on a line that nobody holds says so (a
    // hang-up), before its first reader too, and no reader finds a buffer of old frames.
    const int peer = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer >= 0) {
        ::close(peer);
    }
    path = name;
    return fd;
}
// Throws away what a reader that went left unread, so that the next one finds the line as a
// port newly opened. Only the far end can: what has reached it is out of the near end's reach.
void DiscardUnread(const std::string& path) {
    const int peer = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer >= 0) {
        ::tcflush(peer, TCIFLUSH);
        ::close(peer);
    }
}
} // namespace

FleetLines::FleetLines(int count, std::string& failure) {
    failure = RaiseFileLimit(count);
    for (int i = 0; i < count && failure.empty(); ++i) {
        std::string path;
        const int fd = OpenLine(path);
        if (fd < 0) {
            failure = "cannot make the pseudo-terminal of board " + std::to_string(i + 1) + " of " +
                      std::to_string(count) + ": " + Reason() +
                      " (the system allows /proc/sys/kernel/pty/max in all)";
            break;
        }
        fds_.push_back(fd);
        paths_.push_back(path);
    }
    heard_.assign(fds_.size(), 0);
    seenEmpty_.assign(fds_.size(), 0);
}

FleetLines::~FleetLines() {
    unlink();
    for (int i = 0; i < size(); ++i) {
        close(i);
    }
}

void FleetLines::look() {
    std::vector<pollfd> polls(fds_.size());
    for (std::size_t i = 0; i < fds_.size(); ++i) {
        polls[i] = {fds_[i], POLLIN, 0};
    }
    ::poll(polls.data(), nfds_t(polls.size()), 0);
    for (std::size_t i = 0; i < polls.size(); ++i) {
        const short r = polls[i].revents;
        const bool was = heard_[i] != 0;
        heard_[i] = fds_[i] >= 0 && (r & (POLLHUP | POLLERR | POLLNVAL)) == 0;
        if (was && !heard_[i] && fds_[i] >= 0) {
            DiscardUnread(paths_[i]);
        }
        if (heard_[i] && (r & POLLIN) != 0) {
            char sink[256];
            while (::read(fds_[i], sink, sizeof sink) > 0) {
            }
        }
    }
}

void FleetLines::send(int index, const std::vector<std::uint8_t>& bytes) {
    const int fd = fds_[std::size_t(index)];
    if (fd >= 0 && heard(index) && !bytes.empty()) {
        // What the line does not take now is lost: the board does not wait for its reader.
        [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    }
}

// The reader's queue is seen from its own end, which a second opening shares without taking
// from it.
bool FleetLines::taken(int index) {
    const auto i = std::size_t(index);
    if (!heard(index)) {
        return true;
    }
    const int far = ::open(paths_[i].c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int queued = 0;
    const bool empty = far >= 0 && ::ioctl(far, FIONREAD, &queued) == 0 && queued == 0;
    if (far >= 0) {
        ::close(far);
    }
    seenEmpty_[i] = empty ? char(std::min(seenEmpty_[i] + 1, 2)) : char(0);
    return seenEmpty_[i] >= 2;
}

void FleetLines::close(int index) {
    int& fd = fds_[std::size_t(index)];
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    heard_[std::size_t(index)] = 0;
}

std::string FleetLines::link(const std::string& folder, const std::vector<std::string>& names) {
    std::error_code failure;
    folder_ = os::OpenFolder(folder, failure);
    if (folder_ < 0) {
        return "cannot use the folder " + folder + ": " + failure.message();
    }
    for (std::size_t i = 0; i < names.size() && i < paths_.size(); ++i) {
        const std::string shown = folder + "/" + names[i];
        struct stat st {};
        if (::fstatat(folder_, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                return shown + " is there and is not a link: it is left as it is";
            }
            if (::unlinkat(folder_, names[i].c_str(), 0) != 0) {
                return "cannot replace the link " + shown + ": " + Reason();
            }
        }
        if (::symlinkat(paths_[i].c_str(), folder_, names[i].c_str()) != 0) {
            return "cannot make the link " + shown + ": " + Reason();
        }
        linked_.push_back(names[i]);
    }
    return {};
}

// Only the links that still lead where this run made them lead: another run may own them now.
void FleetLines::unlink() {
    for (std::size_t i = 0; i < linked_.size(); ++i) {
        char target[128];
        const ssize_t n = ::readlinkat(folder_, linked_[i].c_str(), target, sizeof target);
        if (n > 0 && std::string(target, std::size_t(n)) == paths_[i]) {
            ::unlinkat(folder_, linked_[i].c_str(), 0);
        }
    }
    linked_.clear();
    if (folder_ >= 0) {
        ::close(folder_);
        folder_ = -1;
    }
}

} // namespace thermavik::board
