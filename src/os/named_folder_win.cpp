#include "os/named_folder.h"

namespace thermavik::os {

NamedFolder::NamedFolder(const std::filesystem::path& path) : path_(path) {}

NamedFolder::~NamedFolder() = default;

std::vector<std::string> NamedFolder::names(std::error_code& failure) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_, failure)) {
        names.push_back(entry.path().filename().string());
    }
    return failure ? std::vector<std::string>{} : names;
}

} // namespace thermavik::os
