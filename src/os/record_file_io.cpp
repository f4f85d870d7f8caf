/*
 * POSIX side of the record writer's file access: open flags, truncation, an flock over the whole
 * file taken without waiting, and a check by device and inode that a path still names the held
 * file.
 */
#include "os/record_file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::os::record_io {

const int kOpenFlags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC;
const int kCheckFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int Truncate(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}

Lock TryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return Lock::Held;
    }
    // EINTR counts as Busy because WriteLock tries again only on Busy; as Unavailable, a mere
    // signal would let the row go out unlocked.
    return errno == EWOULDBLOCK || errno == EINTR ? Lock::Busy : Lock::Unavailable;
}

void Unlock(int fd) {
    (void)::flock(fd, LOCK_UN);
}

bool HeldFileAtName(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && std::uint64_t(now.st_dev) == device &&
           std::uint64_t(now.st_ino) == inode && S_ISREG(now.st_mode);
}

} // namespace thermavik::os::record_io
