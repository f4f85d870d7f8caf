#include "os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
// The system's own ReplaceFile is a macro; the function defined here is this layer's.
#undef ReplaceFile
#else
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace thermavik::os {

namespace {
// More links than any sane chain has: a loop.
constexpr int kMaxLinks = 40;
} // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)) || ec) {
            return current;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view content,
                            bool durable) {
    return ReplaceFile(path, {&content, 1}, durable);
}

#ifdef _WIN32

namespace {
std::error_code LastError() {
    return {int(::GetLastError()), std::system_category()};
}
} // namespace

std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable) {
    const std::filesystem::path target = FollowLinks(path);
    std::random_device random;
    const std::filesystem::path temp =
        target.parent_path() /
        (target.filename().wstring() + L".tmp" + std::to_wstring(random() % 1000000));
    const HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    std::error_code failure;
    for (const std::string_view content : pieces) {
        std::size_t done = 0;
        while (!failure && done < content.size()) {
            DWORD wrote = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(content.size() - done, 1u << 30));
            if (!::WriteFile(file, content.data() + done, chunk, &wrote, nullptr)) {
                failure = LastError();
            }
            done += wrote;
        }
    }
    if (!failure && durable && !::FlushFileBuffers(file)) {
        failure = LastError();
    }
    if (!::CloseHandle(file) && !failure) {
        failure = LastError();
    }
    // Unlike rename on POSIX, MoveFileEx needs to be told to replace an existing file.
    if (!failure &&
        !::MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        failure = LastError();
    }
    if (failure) {
        ::DeleteFileW(temp.c_str());
    }
    return failure;
}

FileReplacer::~FileReplacer() = default;

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    return ReplaceFile(path_, pieces, false);
}

void FileReplacer::dropSpare(bool) {}

#else

namespace {
std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The replacement keeps the mode of the file it replaces; a new file gets the usual one.
mode_t ModeFor(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable) {
    const std::filesystem::path target = FollowLinks(path);
    std::string temp = target.string() + ".tmpXXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return LastError();
    }
    std::error_code failure;
    if (::fchmod(fd, ModeFor(target)) != 0) { // mkstemp makes it private
        failure = LastError();
    }
    for (const std::string_view content : pieces) {
        for (std::size_t done = 0; !failure && done < content.size();) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno != EINTR) {
                failure = LastError();
            } else if (n > 0) {
                done += std::size_t(n);
            }
        }
    }
    if (!failure && durable && ::fsync(fd) != 0) {
        failure = LastError();
    }
    if (::close(fd) != 0 && !failure) {
        failure = LastError();
    }
    if (!failure && ::rename(temp.c_str(), target.c_str()) != 0) {
        failure = LastError();
    }
    if (failure) {
        ::unlink(temp.c_str());
    }
    return failure;
}

#ifdef __linux__

namespace {

using Held = FileReplacer::Held;

void Close(Held& h) {
    if (h.fd >= 0) {
        ::close(h.fd);
    }
    h = {};
}

// The file under `name` is the one held: nobody has put another there. Its size is taken
// again, as anyone may have written to it while it was the file itself.
bool StillNamed(Held& h, const std::string& name) {
    struct stat st {};
    if (h.fd < 0 || ::lstat(name.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != h.device ||
        std::uint64_t(st.st_ino) != h.inode) {
        return false;
    }
    h.size = std::uint64_t(st.st_size);
    return true;
}

// A write lease is granted only while no other descriptor in the system has the file open,
// which makes it safe to write again. Someone opening it meanwhile waits until it is given
// back, and the holder is sent SIGIO, which would end the program by default.
bool NobodyElseHasItOpen(int fd) {
    static const bool sigioIgnored = [] {
        struct sigaction old {};
        if (::sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            std::signal(SIGIO, SIG_IGN);
        }
        return true;
    }();
    (void)sigioIgnored;
    return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}

// Writes the pieces one after the other over what the file held (`h.size` bytes), with as
// few calls as the system allows; the file is cut only when it was longer.
std::error_code WriteOver(Held& h, std::span<const std::string_view> pieces) {
    constexpr std::size_t kPiecesAtOnce = 8;
    std::size_t piece = 0, into = 0; // the first byte not yet written
    std::uint64_t done = 0;
    for (;;) {
        iovec parts[kPiecesAtOnce];
        int count = 0;
        for (std::size_t k = piece; k < pieces.size() && count < int(kPiecesAtOnce); ++k) {
            const std::size_t skip = k == piece ? into : 0;
            if (pieces[k].size() > skip) {
                parts[count++] = {const_cast<char*>(pieces[k].data() + skip),
                                  pieces[k].size() - skip};
            }
        }
        if (count == 0) {
            break;
        }
        const ssize_t n = ::pwritev(h.fd, parts, count, off_t(done));
        if (n < 0 && errno != EINTR) {
            return LastError();
        }
        auto wrote = std::size_t(n > 0 ? n : 0);
        done += wrote;
        while (piece < pieces.size() && wrote >= pieces[piece].size() - into) {
            wrote -= pieces[piece].size() - into;
            ++piece;
            into = 0;
        }
        into += wrote;
    }
    h.size = std::max(h.size, done);
    if (h.size > done) {
        if (::ftruncate(h.fd, off_t(done)) != 0) {
            return LastError();
        }
        h.size = done;
    }
    return {};
}

} // namespace

FileReplacer::~FileReplacer() {
    dropSpare(true);
    Close(atTarget_);
}

void FileReplacer::dropSpare(bool removeName) {
    if (removeName && StillNamed(spare_, spareName_)) {
        ::unlink(spareName_.c_str());
    }
    Close(spare_);
}

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    if (plain_) {
        return ReplaceFile(path_, pieces, false);
    }
    struct stat st {};
    std::filesystem::path target = path_;
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        target = FollowLinks(path_);
        if (::lstat(target.c_str(), &st) != 0) {
            st = {};
        }
    }
    if (st.st_mode != 0 && !S_ISREG(st.st_mode)) {
        return ReplaceFile(path_, pieces, false); // refuses a folder as it always did
    }
    if (target != target_) { // the first call, or a link now points elsewhere
        dropSpare(true);
        Close(atTarget_);
        target_ = target;
        spareName_ = target.string() + ".spare";
    }
    if (!StillNamed(spare_, spareName_) || !NobodyElseHasItOpen(spare_.fd)) {
        // A reader still holds that content, or someone changed the spare: the name goes
        // (a reader keeps what it has open) and a new file takes it.
        dropSpare(true);
        ::unlink(spareName_.c_str());
        const mode_t mode = ModeFor(target);
        const int fd =
            ::open(spareName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        struct stat made {};
        if (fd < 0 || ::fstat(fd, &made) != 0) {
            const std::error_code failure = LastError();
            if (fd >= 0) {
                ::close(fd);
            }
            return failure;
        }
        spare_ = {fd, std::uint64_t(made.st_dev), std::uint64_t(made.st_ino), 0};
        if (::fchmod(fd, mode) != 0 || !NobodyElseHasItOpen(fd)) {
            // No leases here: the plain way from now on.
            dropSpare(true);
            plain_ = true;
            return ReplaceFile(path_, pieces, false);
        }
    }
    const std::error_code failure = WriteOver(spare_, pieces);
    ::fcntl(spare_.fd, F_SETLEASE, F_UNLCK);
    if (failure) {
        return failure; // the spare is nobody's content: the next call writes it again
    }
    // Both names swap at once: a reader opens the old content or the new one, never neither.
    if (::renameat2(AT_FDCWD, spareName_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        std::swap(atTarget_, spare_);
        return {};
    }
    const int why = errno;
    if (why == ENOENT && st.st_mode == 0) { // no file there yet
        if (::rename(spareName_.c_str(), target.c_str()) != 0) {
            return LastError();
        }
        Close(atTarget_);
        atTarget_ = spare_;
        spare_ = {};
        return {};
    }
    if (why == ENOENT) { // someone removed the spare: this once the plain way
        dropSpare(false);
        return ReplaceFile(path_, pieces, false);
    }
    if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) { // no swapping of names here
        dropSpare(true);
        plain_ = true;
        return ReplaceFile(path_, pieces, false);
    }
    return {why, std::generic_category()}; // the spare stays for the next call
}

#else

FileReplacer::~FileReplacer() = default;

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    return ReplaceFile(path_, pieces, false);
}

void FileReplacer::dropSpare(bool) {}

#endif

#endif

} // namespace thermavik::os
