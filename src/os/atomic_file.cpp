#include "os/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
// The system's own ReplaceFile is a macro; the function defined here is this layer's.
#undef ReplaceFile
#else
#include "os/shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thermavik::os {

namespace {

// More links than any sane chain has: a loop.
constexpr int kMaxLinks = 40;

class RefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "thermavik.replace"; }
    std::string message(int value) const override {
        switch (ReplaceRefusal(value)) {
        case ReplaceRefusal::Link:
            return "it is a symbolic link, which is never followed; name the file itself";
        case ReplaceRefusal::NotAFile:
            return "it is no regular file";
        case ReplaceRefusal::ForeignLink:
            return "its folder is reached through a link another user made in a shared folder";
        case ReplaceRefusal::OtherWriter:
            return "another monitor is writing it";
        case ReplaceRefusal::ForeignFileLink:
            return "it is a symbolic link another user made in a shared folder, which is never "
                   "followed";
        }
        return "refused";
    }
};

} // namespace

const std::error_category& ReplaceRefusalCategory() {
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(ReplaceRefusal refusal) {
    return {int(refusal), ReplaceRefusalCategory()};
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)) || ec) {
            return current;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) {
            return current;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view content,
                            bool durable) {
    return ReplaceFile(path, {&content, 1}, durable);
}

#ifdef _WIN32

namespace {
std::error_code LastError() {
    return {int(::GetLastError()), std::system_category()};
}
} // namespace

std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable) {
    const std::filesystem::path target = FollowLinks(path);
    std::random_device random;
    const std::filesystem::path temp =
        target.parent_path() /
        (target.filename().wstring() + L".tmp" + std::to_wstring(random() % 1000000));
    const HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    std::error_code failure;
    for (const std::string_view content : pieces) {
        std::size_t done = 0;
        while (!failure && done < content.size()) {
            DWORD wrote = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(content.size() - done, 1u << 30));
            if (!::WriteFile(file, content.data() + done, chunk, &wrote, nullptr)) {
                failure = LastError();
            }
            done += wrote;
        }
    }
    if (!failure && durable && !::FlushFileBuffers(file)) {
        failure = LastError();
    }
    if (!::CloseHandle(file) && !failure) {
        failure = LastError();
    }
    // Unlike rename on POSIX, MoveFileEx needs to be told to replace an existing file.
    if (!failure &&
        !::MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        failure = LastError();
    }
    if (failure) {
        ::DeleteFileW(temp.c_str());
    }
    return failure;
}

// The system replaces no file that a reader holds open, so there is no spare to keep.
FileReplacer::~FileReplacer() = default;

std::error_code FileReplacer::replace(std::span<const std::string_view> pieces) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path_, ec))) {
        return ReplaceRefusal::Link;
    }
    return ReplaceFile(path_, pieces, false);
}

#else

namespace {

// The temporary files: a name that is free is found in a few tries.
constexpr int kTempNameTries = 100;

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// The replacement keeps the mode of the file it replaces; a new file gets the usual one.
mode_t ModeFor(const struct stat* replaced) {
    if (replaced != nullptr) {
        return replaced->st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes a new file beside `name` in `folder`, never taking one that is there; its name goes
// to `temp`.
int CreateTemp(int folder, const std::string& name, mode_t mode, std::string& temp,
               std::error_code& failure) {
    std::random_device random;
    for (int tries = 0; tries < kTempNameTries; ++tries) {
        temp = name + ".tmp" + std::to_string(random() % 1000000);
        const int fd =
            ::openat(folder, temp.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            failure = fd < 0 ? LastError() : std::error_code();
            return fd;
        }
    }
    failure = std::make_error_code(std::errc::file_exists);
    return -1;
}

// Writes the pieces one after the other, flushed to the disk with `durable`, and closes the
// file; a failure of the close is one too (a full disk may be said only there).
std::error_code WriteAndClose(int fd, mode_t mode, std::span<const std::string_view> pieces,
                              bool durable) {
    std::error_code failure;
    if (::fchmod(fd, mode) != 0) { // the umask took its part
        failure = LastError();
    }
    for (const std::string_view content : pieces) {
        for (std::size_t done = 0; !failure && done < content.size();) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno != EINTR) {
                failure = LastError();
            } else if (n > 0) {
                done += std::size_t(n);
            }
        }
    }
    if (!failure && durable && ::fsync(fd) != 0) {
        failure = LastError();
    }
    if (::close(fd) != 0 && !failure) {
        failure = LastError();
    }
    return failure;
}

// Replaces `name` inside the open `folder`.
std::error_code ReplaceIn(int folder, const std::string& name,
                          std::span<const std::string_view> pieces, bool durable) {
    struct stat st {};
    const bool exists = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return LastError();
    }
    if (exists && S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A link made since the folder was opened, a device, a pipe: left as it is.
        return S_ISLNK(st.st_mode) ? make_error_code(ReplaceRefusal::Link)
                                   : make_error_code(ReplaceRefusal::NotAFile);
    }
    std::string temp;
    std::error_code failure;
    const mode_t mode = ModeFor(exists ? &st : nullptr);
    const int fd = CreateTemp(folder, name, mode, temp, failure);
    if (fd < 0) {
        return failure;
    }
    failure = WriteAndClose(fd, mode, pieces, durable);
    if (!failure && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        failure = LastError();
    }
    if (failure) {
        ::unlinkat(folder, temp.c_str(), 0);
    }
    return failure;
}

} // namespace

std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable) {
    std::string name;
    std::error_code failure;
    const int folder = OpenFileFolder(path, name, failure);
    if (folder < 0) {
        return failure;
    }
    failure = ReplaceIn(folder, name, pieces, durable);
    ::close(folder);
    return failure;
}

#endif

} // namespace thermavik::os
