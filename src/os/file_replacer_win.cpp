// FileReplacer on Windows: each replacement is a ReplaceFile of its own.

#include "os/atomic_file.h"

#include <filesystem>

namespace thermavik::os {

// The system replaces no file that a reader holds open, so there is no spare to keep.
FileReplacer::~FileReplacer() = default;

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path_, ec))) {
        return ReplaceRefusal::Link;
    }
    return ReplaceFile(path_, pieces, false);
}

} // namespace thermavik::os
