#include "os/file_place.h"

#include "os/shared_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace thermavik::os {

FilePlace::~FilePlace() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

std::error_code FilePlace::open() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
    std::error_code failure;
    folder_ = OpenFileFolder(path_, name_, failure);
    return failure;
}

bool FilePlace::status(struct stat& st) const {
    if (folder_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int FilePlace::openFile(int flags, int mode) const {
    if (folder_ < 0) {
        errno = EBADF;
        return -1;
    }
    return ::openat(folder_, name_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

bool FilePlace::linkAtName() const {
    struct stat st {};
    return status(st) && S_ISLNK(st.st_mode);
}

int FilePlace::cannotMake() const {
    if (folder_ < 0) {
        return EBADF;
    }
    return ::faccessat(folder_, ".", W_OK | X_OK, 0) == 0 ? 0 : errno;
}

std::filesystem::path FilePlace::folder() const {
    return path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
}

} // namespace thermavik::os
