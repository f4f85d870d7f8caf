#include "os/named_folder.h"

namespace thermavik::os {

std::error_code CheckNamedFolder(const std::filesystem::path&) {
    return {};
}

} // namespace thermavik::os
