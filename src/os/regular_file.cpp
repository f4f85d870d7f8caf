/*
 * Opens a file for reading only after judging it twice, by name before the open and by descriptor
 * after it. Both looks go through the same Refusal, so a file swapped in between meets the same
 * rules. The constructor reports failure through error_ and missing_ rather than by throwing, and
 * fd_ is set only once both looks have passed. From then on the object owns the descriptor and
 * closes it when destroyed, unless it was released.
 */
#include "os/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace thermavik::os {

namespace {

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Fills the octal digits from the right, three bits at a time, and leaves the leading zero: for
// mode 0664 the loop writes 4, 6 and 6, giving "0664".
std::string Mode(mode_t mode) {
    std::string text = "0000";
    for (int digit = 3; digit > 0; --digit, mode >>= 3) {
        text[std::size_t(digit)] = char('0' + (mode & 7));
    }
    return text;
}

// Why a file of this kind, size and owner is refused; empty when it is not.
std::string Refusal(const struct stat& st, const FileRules& rules) {
    if (!S_ISREG(st.st_mode)) {
        return "not a regular file";
    }
    if (static_cast<std::uint64_t>(st.st_size) > rules.limit) {
        return std::string(rules.tooLarge);
    }
    if (!rules.ownerOnly) {
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others may write it (mode " + Mode(st.st_mode & 0777) + "; chmod go-w it)";
    }
    // Root is accepted as owner because it could change the file whatever its mode says.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        return "owned by another user (uid " + std::to_string(st.st_uid) + "), not by uid " +
               std::to_string(::geteuid()) + " or root";
    }
    return {};
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path, const FileRules& rules)
    : limit_(rules.limit), tooLarge_(rules.tooLarge) {
    // A look before the open: opening a device can already act on it (a serial port's lines).
    struct stat before {};
    // AT_FDCWD makes fstatat and openat take a relative path from the working folder; an absolute
    // path ignores the folder in either case.
    const int folder = rules.within >= 0 ? rules.within : AT_FDCWD;
    const int looked =
        ::fstatat(folder, path.c_str(), &before, rules.noFollow ? AT_SYMLINK_NOFOLLOW : 0);
    if (looked != 0) {
        missing_ = errno == ENOENT;
        error_ = Reason(errno);
        return;
    }
    if (rules.noFollow && S_ISLNK(before.st_mode)) {
        error_ = "a symbolic link, which is not followed here";
        return;
    }
    if (error_ = Refusal(before, rules); !error_.empty()) {
        return;
    }
    // O_NONBLOCK keeps the open from hanging on a named pipe put at the name after the look, and
    // O_NOCTTY keeps a terminal put there from becoming the controlling one.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (rules.noFollow ? O_NOFOLLOW : 0);
    int fd = -1;
    do {
        fd = ::openat(folder, path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        missing_ = errno == ENOENT;
        // O_NOFOLLOW makes the open fail with ELOOP when a link has taken the name since the look,
        // so the reason matches the one given above.
        error_ = errno == ELOOP && rules.noFollow ? "a symbolic link, which is not followed here"
                                                  : Reason(errno);
        return;
    }
    // What was opened is judged again: something else may have been put at the name.
    struct stat st {};
    error_ = ::fstat(fd, &st) != 0 ? Reason(errno) : Refusal(st, rules);
    if (!error_.empty()) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void RegularFile::closeReleased(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// A read broken off by a signal is repeated, so the caller sees only data, the end (0) or a real
// failure, which comes back as the largest size_t.
std::size_t RegularFile::readSome(char* into, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, into, size);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            error_ = Reason(errno);
            return static_cast<std::size_t>(-1);
        }
    }
}

} // namespace thermavik::os
