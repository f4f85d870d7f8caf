#include "os/shared_folder.h"

#ifndef _WIN32

#include "os/atomic_file.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace thermavik::os {

namespace {

// More links than any sane path passes: a loop.
constexpr int kMaxLinks = 40;

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Whether the link `link` inside `folder` may be followed: not one that another user put
// into a shared folder, where anyone may make a name lead anywhere.
bool MayFollow(int folder, const struct stat& link) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        return false;
    }
    const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

// Puts the names of `path` (without its root) before those still to be opened.
void Prepend(std::deque<std::string>& names, const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : path.relative_path()) {
        if (const std::string name = part.string(); !name.empty() && name != ".") {
            parts.push_back(name);
        }
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

// The text of the link `name` inside `folder`.
std::string LinkText(int folder, const std::string& name, std::error_code& failure) {
    std::string text(4096, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
    if (n < 0 || std::size_t(n) >= text.size()) {
        failure = {n < 0 ? errno : ENAMETOOLONG, std::generic_category()};
        return {};
    }
    text.resize(std::size_t(n));
    return text;
}

// Opens the next name inside `fd` in its place; a link there adds its own names to `names`.
bool Step(int& fd, const std::string& name, std::deque<std::string>& names, int& links,
          std::error_code& failure) {
    const int next = ::openat(fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next >= 0) {
        ::close(fd);
        fd = next;
        return true;
    }
    const int why = errno;
    struct stat st {};
    if ((why != ENOTDIR && why != ELOOP) ||
        ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
        failure = {why, std::generic_category()};
        return false;
    }
    if (++links > kMaxLinks) {
        failure = {ELOOP, std::generic_category()};
        return false;
    }
    if (!MayFollow(fd, st)) {
        failure = ReplaceRefusal::ForeignLink;
        return false;
    }
    const std::filesystem::path target = LinkText(fd, name, failure);
    if (failure) {
        return false;
    }
    if (target.is_absolute()) {
        const int root = ::open("/", kFolderFlags);
        if (root < 0) {
            failure = {errno, std::generic_category()};
            return false;
        }
        ::close(fd);
        fd = root;
    }
    Prepend(names, target);
    return true;
}

} // namespace

int OpenFolder(const std::filesystem::path& folder, std::error_code& failure) {
    int fd = ::open(folder.is_absolute() ? "/" : ".", kFolderFlags);
    if (fd < 0) {
        failure = {errno, std::generic_category()};
        return -1;
    }
    std::deque<std::string> names;
    Prepend(names, folder);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (!Step(fd, name, names, links, failure)) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace thermavik::os

#endif
