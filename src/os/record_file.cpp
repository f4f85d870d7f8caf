#include "os/record_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace thermavik::os {

namespace {

#ifdef _WIN32
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_APPEND | O_BINARY;
int Truncate(int fd, std::uint64_t size) {
    return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
}
#else
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC;
int Truncate(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
#endif

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Writes all of `data` at the end; on failure the file is cut back to the size it had.
int WriteAll(int fd, std::string_view data) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return errno;
    }
    const auto size = std::uint64_t(st.st_size);
    std::size_t done = 0;
    while (done < data.size()) {
        const auto n = ::write(fd, data.data() + done, static_cast<unsigned>(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            (void)Truncate(fd, size);
            return error;
        }
        done += std::size_t(n);
    }
    return 0;
}

} // namespace

RecordFile::RecordFile(std::filesystem::path path, std::string header)
    : path_(std::move(path)), header_(std::move(header)) {}

RecordFile::~RecordFile() {
    close();
}

void RecordFile::close() {
    if (fd_ >= 0) {
        (void)::close(fd_);
        fd_ = -1;
    }
}

bool RecordFile::stillThere() const {
    struct stat now {};
    if (::stat(path_.string().c_str(), &now) != 0) {
        return false;
    }
    return std::uint64_t(now.st_dev) == device_ && std::uint64_t(now.st_ino) == inode_;
}

std::string RecordFile::open() {
    close();
    fd_ = ::open(path_.string().c_str(), kOpenFlags, 0644);
    if (fd_ < 0) {
        return Reason(errno);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        close();
        return Reason(error);
    }
    if (!S_ISREG(st.st_mode)) {
        close();
        return "not a regular file";
    }
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    const auto size = std::uint64_t(st.st_size);
    if (size == 0) {
        if (const int error = WriteAll(fd_, header_)) {
            close();
            return Reason(error);
        }
        return {};
    }
    std::string head(header_.size(), '\0');
    const auto n = ::read(fd_, head.data(), static_cast<unsigned>(head.size()));
    if (n < 0 || std::size_t(n) != head.size() || head != header_) {
        close();
        return "it holds something other than this record (its first line differs); it is "
               "left as it is";
    }
    // A line cut short by a crash or a power cut is ended, so the next one starts on its own.
    char last = '\n';
    (void)::lseek(fd_, static_cast<off_t>(size - 1), SEEK_SET);
    if (::read(fd_, &last, 1) == 1 && last != '\n') {
        if (const int error = WriteAll(fd_, "\r\n")) {
            close();
            return Reason(error);
        }
    }
    return {};
}

std::string RecordFile::append(std::string_view line) {
    if (fd_ < 0 || !stillThere()) {
        if (std::string error = open(); !error.empty()) {
            return error;
        }
    }
    if (const int error = WriteAll(fd_, line)) {
        return Reason(error);
    }
    return {};
}

} // namespace thermavik::os
