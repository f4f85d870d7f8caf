#include "os/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace thermavik::os {

// A symbolic link needs a privilege a standard user of Windows lacks; what is checked is that
// the name holds a regular file.
LogFile::LogFile(std::filesystem::path path, std::size_t limit)
    : path_(std::move(path)), limit_(limit) {}

LogFile::~LogFile() {
    close();
}

void LogFile::close() {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
}

std::string LogFile::open() {
    const int fd =
        _wopen(path_.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return "not a regular file";
    }
    fd_ = fd;
    size_ = std::size_t(st.st_size);
    return {};
}

std::string LogFile::rotate() {
    close();
    std::filesystem::path older = path_;
    older += ".1";
    std::error_code ec;
    std::filesystem::remove(older, ec); // a rename here does not replace a file
    std::filesystem::rename(path_, older, ec);
    if (ec) {
        return ec.message();
    }
    return open();
}

const std::string_view LogFile::kLineEnd = "\r\n";

std::string LogFile::writeAll(std::string_view text) {
    const int written = _write(fd_, text.data(), unsigned(text.size()));
    if (written != int(text.size())) {
        return written < 0 ? std::strerror(errno) : "the disk is full";
    }
    return {};
}

} // namespace thermavik::os
