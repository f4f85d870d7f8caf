#include "os/named_folder.h"

#include "os/shared_folder.h"

#include <unistd.h>

namespace thermavik::os {

std::error_code CheckNamedFolder(const std::filesystem::path& folder) {
    std::error_code failure;
    const int fd = OpenFolder(folder, failure);
    if (fd >= 0) {
        ::close(fd);
    }
    return failure;
}

} // namespace thermavik::os
