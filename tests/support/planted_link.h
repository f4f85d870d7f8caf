#pragma once

// Links that another user plants in a shared folder: made here as root and given to that user
// with lchown, as a local user of a lab machine would make them with ln -s.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace thermavik::testing {

// Another user: nobody's uid, whether or not this system names it.
constexpr uid_t kOtherUser = 65534;

// Why a link of another user cannot be made here (the test skips), empty when it can.
inline std::string CannotPlantLinks() {
    return ::geteuid() == 0 ? std::string()
                            : std::string("only root can make a link that belongs to another user");
}

// A folder `path` with `mode` (01777 as /tmp is, 02775 as a group's folder), owned by `owner`.
inline bool MakeSharedFolder(const std::filesystem::path& path, mode_t mode, uid_t owner) {
    std::error_code ec;
    std::filesystem::create_directory(path, ec);
    return !ec && ::chown(path.c_str(), owner, gid_t(-1)) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A link at `link` to `target` owned by `owner`.
inline bool PlantLink(const std::filesystem::path& target, const std::filesystem::path& link,
                      uid_t owner) {
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec && ::lchown(link.c_str(), owner, gid_t(-1)) == 0;
}

} // namespace thermavik::testing
