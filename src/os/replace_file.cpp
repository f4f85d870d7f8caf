// ReplaceFile on POSIX systems: a temporary file made in the folder opened once, written,
// synced where asked, then renamed over the file.

#include "os/atomic_file.h"
#include "os/shared_folder.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::os {

namespace {

// The temporary files: a name that is free is found in a few tries.
constexpr int kTempNameTries = 100;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Makes a new file beside `name` in `folder`, never taking one that is there; its name goes
// to `temp`.
int CreateTemp(int folder, const std::string& name, mode_t mode, std::string& temp,
               std::error_code& failure) {
    std::random_device random;
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        temp = name + ".tmp" + std::to_string(random() % 1000000);
        const int fd =
            ::openat(folder, temp.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            failure = fd < 0 ? LastError() : std::error_code();
            return fd;
        }
    }
    failure = std::make_error_code(std::errc::file_exists);
    return -1;
}

// Writes the pieces one after the other, flushed to the disk with `durable`, and closes the
// file; a failure of the close is one too (a full disk may be said only there).
std::error_code WriteAndClose(int fd, mode_t mode, std::span<const std::string_view> pieces,
                              bool durable) {
    std::error_code failure;
    if (::fchmod(fd, mode) != 0) { // the umask took its part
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
    return failure;
}

// Replaces `name` inside the open `folder`.
std::error_code ReplaceIn(int folder, const std::string& name,
                          std::span<const std::string_view> pieces, bool durable) {
    struct stat st {};
    const bool exists = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return LastError();
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A link made since the folder was opened, a device, a pipe: left as it is.
        return S_ISLNK(st.st_mode) ? make_error_code(ReplaceRefusal::Link)
                                   : make_error_code(ReplaceRefusal::NotAFile);
    }
    std::string temp;
    std::error_code failure;
    const mode_t mode = ReplacementMode(exists ? &st : nullptr);
    const int fd = CreateTemp(folder, name, mode, temp, failure);
    if (fd < 0) {
        return failure;
    }
    failure = WriteAndClose(fd, mode, pieces, durable);
    if (!failure && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        failure = LastError();
    }
    if (failure) {
        ::unlinkat(folder, temp.c_str(), 0);
    }
    return failure;
}

} // namespace

std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable) {
    std::string name;
    std::error_code failure;
    const int folder = OpenFileFolder(path, name, failure);
    if (folder < 0) {
        return failure;
    }
    failure = ReplaceIn(folder, name, pieces, durable);
    ::close(folder);
    return failure;
}

} // namespace thermavik::os
