// FileReplacer on POSIX systems: every name is taken inside the folder opened once, only files
// made here are written to, and one writer at a time keeps a file. On Linux the spare is
// swapped with the file in one step.

#include "os/atomic_file.h"

#include "os/file_claim.h"
#include "os/shared_folder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace thermavik::os {

namespace {

using Held = FileReplacer::Held;

// The temporary files of the plain way: a name that is free is found in a few tries.
constexpr int kTempNameTries = 100;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

void Close(Held& h) {
    if (h.fd >= 0) {
        ::close(h.fd); // and with it the lock
    }
    h = {};
}

// What has the name inside the folder, a link itself rather than what it leads to.
bool Entry(int folder, const std::string& name, struct stat& st) {
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Is(const Held& h, const struct stat& st) {
    return h.fd >= 0 && std::uint64_t(st.st_dev) == h.device && std::uint64_t(st.st_ino) == h.inode;
}

// The file under `name` is the one held: nobody has put another there. Its size is taken
// again, as anyone may have written to it while it was the file itself.
bool StillNamed(Held& h, int folder, const std::string& name) {
    struct stat st {};
    if (h.fd < 0 || !Entry(folder, name, st) || !Is(h, st)) {
        return false;
    }
    h.size = std::uint64_t(st.st_size);
    return true;
}

// Makes a new file under `name`, never taking one that is there: only files made here are
// ever written to.
std::error_code Create(int folder, const std::string& name, mode_t mode, Held& made) {
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        return LastError();
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    made = {fd, std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), 0};
    if (!known || ::fchmod(fd, mode) != 0) { // fchmod: the umask took its part
        const std::error_code failure = LastError();
        struct stat now {};
        if (known && Entry(folder, name, now) && Is(made, now)) {
            ::unlinkat(folder, name.c_str(), 0);
        }
        Close(made);
        return failure;
    }
    return {};
}

// A write lease is granted only while no other descriptor in the system has the file open,
// which makes it safe to write again. Someone opening it meanwhile waits until it is given
// back, and the holder is sent SIGIO, which would end the program by default.
bool NobodyElseHasItOpen(int fd) {
#ifdef F_SETLEASE
    static const bool sigioIgnored = [] {
        struct sigaction old {};
        if (::sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            std::signal(SIGIO, SIG_IGN);
        }
        return true;
    }();
    (void)sigioIgnored;
    return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
#else
    (void)fd;
    return false; // no leases: the plain way
#endif
}

void GiveBack(int fd) {
#ifdef F_SETLEASE
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
#else
    (void)fd;
#endif
}

// Swaps the two names at once: a reader opens the old content or the new one, never neither.
int Exchange(int folder, const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
    (void)folder, (void)from, (void)to;
    return ENOSYS;
#endif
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
    closeFolder();
}

void FileReplacer::closeFolder() {
    if (folder_ >= 0) {
        dropSpare(true);
        Close(atTarget_);
        if (claim_ >= 0) {
            ::close(claim_); // the last: the next writer finds the names as this one left them
        }
        ::close(folder_);
    }
    folder_ = -1;
    claim_ = -1;
    claimed_ = false;
    plain_ = false;
}

std::error_code FileReplacer::openFolder() {
    name_ = path_.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") {
        return std::make_error_code(std::errc::is_a_directory);
    }
    spareName_ = name_ + ".spare";
    std::error_code failure;
    const std::filesystem::path folder = path_.parent_path();
    folder_ = OpenFolder(folder.empty() ? std::filesystem::path(".") : folder, failure);
    return failure;
}

void FileReplacer::dropSpare(bool removeName) {
    if (removeName && StillNamed(spare_, folder_, spareName_)) {
        ::unlinkat(folder_, spareName_.c_str(), 0);
    }
    Close(spare_);
}

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    if (folder_ >= 0 && FolderRemoved(folder_)) {
        closeFolder(); // a folder made again under the same name is written to from now on
    }
    if (folder_ < 0) {
        if (const std::error_code failure = openFolder()) {
            folder_ = -1;
            return failure;
        }
    }
    struct stat st {};
    const bool exists = Entry(folder_, name_, st);
    if (!exists && errno != ENOENT) {
        return LastError();
    }
    if (exists && S_ISLNK(st.st_mode)) {
        return ReplaceRefusal::Link; // wherever it leads, it stays as it is
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        return ReplaceRefusal::NotAFile;
    }
    if (!claimed_) {
        bool taken = false;
        claim_ = ClaimFile(folder_, name_, taken);
        if (taken) {
            return ReplaceRefusal::OtherWriter;
        }
        claimed_ = true;
    }
    const mode_t mode = ReplacementMode(exists ? &st : nullptr);
    if (plain_) {
        return replacePlainly(pieces, mode);
    }
    if (!StillNamed(spare_, folder_, spareName_) || !NobodyElseHasItOpen(spare_.fd)) {
        // A reader still holds that content, or someone changed the spare: the name goes
        // (a reader keeps what it has open) and a new file takes it.
        if (freshSpare(mode)) {
            return replacePlainly(pieces, mode); // no spare to be had here this time
        }
    }
    return swapIn(pieces, exists, mode);
}

std::error_code FileReplacer::freshSpare(unsigned mode) {
    dropSpare(true);
    // Whatever else has the name goes: an earlier run's spare, or a link, which is removed
    // and never followed. What may not be removed stays, and the plain way is taken.
    ::unlinkat(folder_, spareName_.c_str(), 0);
    if (const std::error_code failure = Create(folder_, spareName_, mode_t(mode), spare_)) {
        return failure;
    }
    if (!NobodyElseHasItOpen(spare_.fd)) {
        dropSpare(true); // no leases here: the plain way from now on
        plain_ = true;
        return std::make_error_code(std::errc::operation_not_supported);
    }
    return {};
}

std::error_code FileReplacer::swapIn(std::span<const std::string_view> pieces, bool exists,
                                     unsigned mode) {
    const std::error_code failure = WriteOver(spare_, pieces);
    GiveBack(spare_.fd);
    if (failure) {
        return failure; // the spare is nobody's content: the next call writes it again
    }
    const int why = Exchange(folder_, spareName_, name_);
    if (why == 0) {
        std::swap(atTarget_, spare_);
        return {};
    }
    if (why == ENOENT && !exists) { // no file there yet
        if (::renameat(folder_, spareName_.c_str(), folder_, name_.c_str()) != 0) {
            return LastError();
        }
        Close(atTarget_);
        atTarget_ = spare_;
        spare_ = {};
        return {};
    }
    if (why == ENOENT) { // someone removed the spare: this once the plain way
        dropSpare(false);
        return replacePlainly(pieces, mode);
    }
    if (why == EINVAL || why == ENOSYS || why == EOPNOTSUPP) { // no swapping of names here
        dropSpare(true);
        plain_ = true;
        return replacePlainly(pieces, mode);
    }
    return {why, std::generic_category()}; // the spare stays for the next call
}

// A new file under a temporary name, renamed over the file's name: the rename replaces
// whatever has the name, a link itself rather than what it leads to.
std::error_code FileReplacer::replacePlainly(std::span<const std::string_view> pieces,
                                             unsigned mode) {
    Held temp;
    std::string tempName;
    std::error_code failure;
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        tempName = name_ + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(tempCount_++);
        failure = Create(folder_, tempName, mode_t(mode), temp);
        if (failure != std::errc::file_exists) {
            break;
        }
    }
    if (failure) {
        return failure;
    }
    failure = WriteOver(temp, pieces);
    if (!failure && ::renameat(folder_, tempName.c_str(), folder_, name_.c_str()) != 0) {
        failure = LastError();
    }
    if (failure) {
        ::unlinkat(folder_, tempName.c_str(), 0);
        Close(temp);
        return failure;
    }
    Close(temp);
    Close(atTarget_); // no longer the file
    return {};
}

} // namespace thermavik::os
