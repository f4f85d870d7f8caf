#include "os/port_lock.h"

#include "os/shared_folder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace thermavik::os {

namespace {

constexpr std::size_t kLockFileLimit = 4096; // lock files hold a pid and a name or two

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// A lock file as it is found: its text, or why it cannot be one.
struct FoundLock {
    bool there = false;
    std::string text;
    std::string unreadable; // why it is no lock file to read
};

// Read without following a link and without waiting: anyone may put anything in /tmp.
FoundLock ReadLockFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return {true, {}, errno == ELOOP ? "a link" : std::strerror(errno)};
    }
    FoundLock found{true, {}, {}};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        found.unreadable = "not a regular file";
    } else {
        char buffer[kLockFileLimit];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        found.text.assign(buffer, got > 0 ? std::size_t(got) : 0);
    }
    ::close(fd);
    return found;
}

// The pid both kinds of lock file start with: "1234\nname\nhost\n" and "      1234\n".
long PidOf(const std::string& text) {
    const std::string first = Trimmed(FirstLine(text));
    long pid = 0;
    const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), pid);
    return ec == std::errc{} && end == first.data() + first.size() && pid > 0 ? pid : 0;
}

bool Alive(long pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

std::string Named(long pid, const std::string& name) {
    return "process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
}

LockJudgement Judge(const std::filesystem::path& file, const FoundLock& found,
                    const std::string& node) {
    LockJudgement judged{file, true, {}, {}};
    if (!found.unreadable.empty()) {
        judged.reason = found.unreadable;
        return judged;
    }
    judged.holder.pid = PidOf(found.text);
    if (judged.holder.pid == 0) {
        judged.reason = "no process number in it";
        return judged;
    }
    if (!Alive(judged.holder.pid)) {
        judged.reason = "process " + std::to_string(judged.holder.pid) + " has ended";
        return judged;
    }
    judged.holder.name = ProcessName(judged.holder.pid);
    if (judged.holder.name.empty()) {
        const std::size_t second = found.text.find('\n');
        if (second != std::string::npos) {
            judged.holder.name = Trimmed(FirstLine(found.text.substr(second + 1)));
        }
    }
    const std::optional<bool> has = ProcessHasDevice(judged.holder.pid, node);
    if (has.value_or(false)) {
        judged.stale = false;
    } else if (!has) {
        // Another user's process: only the device's own lock tells whether it has it.
        const auto locker = FlockHolder(node);
        judged.stale = !locker || locker->pid != judged.holder.pid;
        judged.reason = Named(judged.holder.pid, judged.holder.name) + " does not lock the device";
    } else {
        judged.reason =
            Named(judged.holder.pid, judged.holder.name) + " does not have the device open";
    }
    return judged;
}

} // namespace

std::string LockFileName(const std::string& node) {
    std::string name = node.rfind("/dev/", 0) == 0 ? node.substr(5) : node;
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

std::string ProcessName(long pid) {
    const FoundLock comm = ReadLockFile("/proc/" + std::to_string(pid) + "/comm");
    return Trimmed(comm.text);
}

std::optional<bool> ProcessHasDevice(long pid, const std::string& node) {
    struct stat device {};
    if (::stat(node.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
        return false;
    }
    DIR* fds = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (fds == nullptr) {
        // Its descriptors cannot be seen: another user's process, or one that /proc hides
        // (hidepid=, ProtectProc=) although it lives.
        return errno == EACCES || errno == EPERM || errno == ENOENT ? std::nullopt
                                                                    : std::optional<bool>(false);
    }
    bool has = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat open {};
        if (entry->d_name[0] != '.' && ::fstatat(::dirfd(fds), entry->d_name, &open, 0) == 0 &&
            S_ISCHR(open.st_mode) && open.st_rdev == device.st_rdev) {
            has = true;
            break;
        }
    }
    ::closedir(fds);
    return has;
}

std::optional<LockHolder> FlockHolder(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // "1: FLOCK  ADVISORY  WRITE 20569 fe:00:11100168 0 EOF": the holder's pid, then the
    // device of the file system in hexadecimal and the inode. Waiters are marked "->".
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string id, kind, advisory, access, where;
        long pid = 0;
        if (!(fields >> id >> kind >> advisory >> access >> pid >> where) || kind == "->") {
            continue;
        }
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) == 3 &&
            major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino &&
            pid > 0) {
            return LockHolder{pid, ProcessName(pid)};
        }
    }
    return std::nullopt;
}

std::vector<LockJudgement> JudgeLockFiles(const std::string& node,
                                          const std::vector<std::filesystem::path>& folders) {
    std::vector<LockJudgement> judged;
    std::vector<std::pair<dev_t, ino_t>> seen; // /var/lock is often /run/lock
    const std::string name = LockFileName(node);
    for (const std::filesystem::path& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 ||
            std::find(seen.begin(), seen.end(), std::pair{st.st_dev, st.st_ino}) != seen.end()) {
            continue;
        }
        seen.emplace_back(st.st_dev, st.st_ino);
        if (const FoundLock found = ReadLockFile(folder / name); found.there) {
            judged.push_back(Judge(folder / name, found, node));
        }
    }
    return judged;
}

bool PortLockFile::write(const std::string& node, const std::vector<std::filesystem::path>& folders,
                         const std::vector<LockJudgement>& judged) {
    release();
    const bool staleThere =
        std::any_of(judged.begin(), judged.end(), [](const LockJudgement& j) { return j.stale; });
    for (const std::filesystem::path& folder : folders) {
        std::error_code failure;
        const int fd = OpenFolder(folder, failure);
        if (fd < 0) {
            continue;
        }
        if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            ::close(fd);
            continue;
        }
        // The first folder this user may write is the one: a lock file elsewhere would be
        // looked for by nobody.
        if (writeIn(fd, LockFileName(node), staleThere)) {
            return true;
        }
        ::close(fd);
        return false;
    }
    return false;
}

bool PortLockFile::writeIn(int folder, const std::string& name, bool replace) {
    // Written whole under a name of its own, then put in place in one step, so that no reader
    // ever finds an empty lock file.
    const std::string temporary = name + ".thermavik-" + std::to_string(::getpid());
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%10ld\n", long(::getpid()));
    struct stat st {};
    bool placed = ::fchmod(fd, 0644) == 0 && ::write(fd, text, std::size_t(length)) == length &&
                  ::fstat(fd, &st) == 0;
    ::close(fd);
    if (placed && ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
    } else if (placed && errno == EEXIST && replace) {
        // A stale lock file: replaced, where this user may (in a sticky folder only its
        // owner may).
        placed = ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    } else {
        placed = false;
    }
    if (!placed) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    folder_ = folder;
    name_ = name;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

void PortLockFile::release() {
    if (folder_ < 0) {
        return;
    }
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
    ::close(folder_);
    folder_ = -1;
}

} // namespace thermavik::os
