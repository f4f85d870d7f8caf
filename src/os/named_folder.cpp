#include "os/named_folder.h"

#include "os/shared_folder.h"

#include <unistd.h>

namespace thermavik::os {

NamedFolder::NamedFolder(const std::filesystem::path& path) : path_(path) {
    fd_ = OpenFolder(path, failure_);
}

NamedFolder::~NamedFolder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::vector<std::string> NamedFolder::names(std::error_code& failure) const {
    return FolderNames(fd_, failure);
}

} // namespace thermavik::os
