/*
 * Windows side of the record writer's file access, which reaches the system handle behind a C
 * library descriptor to lock the file.
 */
#include "os/record_file_io.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace thermavik::os::record_io {

const int kOpenFlags = O_RDWR | O_CREAT | O_APPEND | O_BINARY;
const int kCheckFlags = O_RDWR | O_BINARY;

int Truncate(int fd, std::uint64_t size) {
    return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1;
}

Lock TryLock(int fd) {
    OVERLAPPED whole{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // The zeroed OVERLAPPED starts the range at offset 0 and both length halves are MAXDWORD, so
    // rows appended later fall inside it too. Unlock has to name this same range.
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                     MAXDWORD, &whole)) {
        return Lock::Held;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Lock::Busy : Lock::Unavailable;
}

void Unlock(int fd) {
    OVERLAPPED whole{};
    (void)::UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), 0, MAXDWORD, MAXDWORD,
                         &whole);
}

bool HeldFileAtName(const std::filesystem::path&, std::uint64_t, std::uint64_t) {
    return false;
}

} // namespace thermavik::os::record_io
