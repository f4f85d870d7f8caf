#include "os/shared_folder.h"

#include "os/atomic_file.h"

#include <cerrno>
#include <deque>
#include <dirent.h>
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

// Whether the link `link` inside `folder` may be followed: one of this user's or root's, or
// one in a folder of this user's or root's that nobody else may write to, where only they
// could have put it. Any other user's link may lead anywhere, now or after a swap of names:
// in a folder others may write to, and in another user's own folder alike.
bool MayFollow(int folder, const struct stat& link) {
    const uid_t me = ::geteuid();
    if (link.st_uid == me || link.st_uid == 0) {
        return true;
    }
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        return false;
    }
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !othersMayWrite && (st.st_uid == me || st.st_uid == 0);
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

// Takes the names of the link text `target` as the ones to open next, from the root when it
// is absolute.
bool Restart(int& fd, const std::filesystem::path& target, std::deque<std::string>& names,
             std::error_code& failure) {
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
    return Restart(fd, target, names, failure);
}

// Opens every name of `names` in turn, from `fd`.
bool Walk(int& fd, std::deque<std::string>& names, std::error_code& failure) {
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (!Step(fd, name, names, links, failure)) {
            return false;
        }
    }
    return true;
}

// The descriptor to open the names of `path` from.
int Start(const std::filesystem::path& path, std::error_code& failure) {
    const int fd = ::open(path.is_absolute() ? "/" : ".", kFolderFlags);
    if (fd < 0) {
        failure = {errno, std::generic_category()};
    }
    return fd;
}

bool IsFileName(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

// Follows the link `name` (`link` its status) at a file's name inside `fd`: its folders go to
// `names`, and its last name becomes the file's.
bool FollowFileLink(int& fd, const std::string& name, const struct stat& link, int links,
                    std::deque<std::string>& names, std::error_code& failure) {
    if (links >= kMaxLinks) {
        failure = {ELOOP, std::generic_category()};
        return false;
    }
    if (!MayFollow(fd, link)) {
        failure = ReplaceRefusal::ForeignFileLink;
        return false;
    }
    const std::filesystem::path target = LinkText(fd, name, failure);
    if (failure) {
        return false;
    }
    if (!IsFileName(target.filename().string())) {
        failure = std::make_error_code(std::errc::is_a_directory);
        return false;
    }
    return Restart(fd, target, names, failure);
}

} // namespace

int OpenFolder(const std::filesystem::path& folder, std::error_code& failure) {
    std::deque<std::string> names;
    Prepend(names, folder);
    int fd = Start(folder, failure);
    if (fd >= 0 && !Walk(fd, names, failure)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenFileFolder(const std::filesystem::path& file, std::string& name, std::error_code& failure) {
    std::deque<std::string> names;
    Prepend(names, file);
    if (!IsFileName(file.filename().string())) {
        failure = std::make_error_code(std::errc::is_a_directory);
        return -1;
    }
    int fd = Start(file, failure);
    for (int links = 0; fd >= 0; ++links) {
        name = names.back();
        names.pop_back();
        struct stat st {};
        if (!Walk(fd, names, failure)) {
            break;
        }
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
            return fd; // the file, or nothing yet
        }
        if (!FollowFileLink(fd, name, st, links, names, failure)) {
            break;
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

std::vector<std::string> FolderNames(int folder, std::error_code& failure) {
    // A descriptor of the same folder that can be read (OpenFolder's may only name it).
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = readable >= 0 ? ::fdopendir(readable) : nullptr;
    if (entries == nullptr) {
        failure = std::error_code(errno, std::generic_category());
        if (readable >= 0) {
            ::close(readable);
        }
        return {};
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    failure = errno != 0 ? std::error_code(errno, std::generic_category()) : std::error_code();
    ::closedir(entries);
    return failure ? std::vector<std::string>{} : names;
}

bool FolderRemoved(int folder) {
    struct stat st {};
    return ::fstat(folder, &st) == 0 && st.st_nlink == 0;
}

mode_t ReplacementMode(const struct stat* replaced) {
    if (replaced != nullptr) {
        return replaced->st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace thermavik::os
