#include "os/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::os {

LogFile::LogFile(std::filesystem::path path, std::size_t limit)
    : path_(std::move(path)), limit_(limit) {}

LogFile::~LogFile() {
    close();
}

void LogFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::string LogFile::open() {
    const int fd = ::open(
        path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return errno == ELOOP ? "a symbolic link, not a file" : std::strerror(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return "not a regular file";
    }
    // A second name of a file (a hard link another user put there) or a file of another user
    // is somebody else's file.
    if (st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return "a file with another name or owner, not this program's log";
    }
    fd_ = fd;
    size_ = std::size_t(st.st_size);
    return {};
}

// The name is taken over by rename, which moves the link or file at "<file>.1" away rather
// than writing through it.
std::string LogFile::rotate() {
    close();
    std::filesystem::path older = path_;
    older += ".1";
    if (std::rename(path_.c_str(), older.c_str()) != 0) {
        return std::strerror(errno);
    }
    return open();
}

const std::string_view LogFile::kLineEnd = "\n";

std::string LogFile::writeAll(std::string_view text) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written != ssize_t(text.size())) {
        return written < 0 ? std::strerror(errno) : "the disk is full";
    }
    return {};
}

} // namespace thermavik::os
