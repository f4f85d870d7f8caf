#include "os/file_place.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace thermavik::os {

FilePlace::~FilePlace() = default;

std::error_code FilePlace::open() {
    return {};
}

bool FilePlace::status(struct stat& st) const {
    return ::stat(path_.string().c_str(), &st) == 0;
}

int FilePlace::openFile(int flags, int mode) const {
    return ::open(path_.string().c_str(), flags, mode);
}

bool FilePlace::linkAtName() const {
    return false;
}

int FilePlace::cannotMake() const {
    return ::_access(folder().string().c_str(), 2) == 0 ? 0 : errno; // 2: writable
}

std::filesystem::path FilePlace::folder() const {
    return path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
}

} // namespace thermavik::os
