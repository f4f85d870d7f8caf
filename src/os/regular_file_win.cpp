/*
 * Windows side of RegularFile, built on the C library's wide-character calls. The constructor
 * judges the file by path, opens it, then judges the descriptor by the same Refusal, and sets fd_
 * only when both pass. Of the rules, only the limit and its reason are consulted here.
 */
#include "os/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <system_error>

namespace thermavik::os {

namespace {

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Why a file of this kind and size is refused; empty when it is not. Links are followed and
// the owner is not judged here.
std::string Refusal(const struct _stat64& st, const FileRules& rules) {
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        return "not a regular file";
    }
    if (static_cast<std::uint64_t>(st.st_size) > rules.limit) {
        return std::string(rules.tooLarge);
    }
    return {};
}

} // namespace

RegularFile::RegularFile(const std::filesystem::path& path, const FileRules& rules)
    : limit_(rules.limit), tooLarge_(rules.tooLarge) {
    struct _stat64 before {};
    if (::_wstat64(path.c_str(), &before) != 0) {
        missing_ = errno == ENOENT;
        error_ = Reason(errno);
        return;
    }
    if (error_ = Refusal(before, rules); !error_.empty()) {
        return;
    }
    // Binary mode hands over the bytes as stored; text mode would turn CRLF into LF and take a
    // Ctrl-Z for the end of the file.
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        missing_ = errno == ENOENT;
        error_ = Reason(errno);
        return;
    }
    struct _stat64 st {};
    // The file opened may not be the one looked at, or may have grown since, so its kind and size
    // are judged again.
    error_ = ::_fstat64(fd, &st) != 0 ? Reason(errno) : Refusal(st, rules);
    if (!error_.empty()) {
        ::_close(fd);
        return;
    }
    fd_ = fd;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::_close(fd_);
    }
}

void RegularFile::closeReleased(int fd) {
    if (fd >= 0) {
        ::_close(fd);
    }
}

std::size_t RegularFile::readSome(char* into, std::size_t size) {
    // The cap also keeps the count within the int that _read returns: a request for 3 GiB reads at
    // most 1 GiB, and the caller comes back for the rest.
    constexpr std::size_t kMostAtOnce = 1u << 30; // _read takes an unsigned int
    const int n =
        ::_read(fd_, into, static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
    if (n < 0) {
        error_ = Reason(errno);
        return static_cast<std::size_t>(-1);
    }
    return static_cast<std::size_t>(n);
}

} // namespace thermavik::os
