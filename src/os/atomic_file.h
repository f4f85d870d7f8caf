#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace thermavik::os {

// Replaces the whole content of the file at `path` through a temporary file in the same
// folder renamed over it, so that a reader or a crash never sees half of it. A symbolic link
// is followed: the file it points at is replaced and the link stays a link. With `durable`
// the data reaches the disk before the rename, so a power cut leaves the old or the new
// content. Returns the reason of a failure, and leaves no temporary file behind.
std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view content,
                            bool durable);
// The same with the content given in pieces, written one after the other.
std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable);

// Replaces one file's content again and again as ReplaceFile does, at a fraction of its cost
// where the system allows. The file that the last replacement took the place of is kept
// under the name "<file>.spare" and written again for the next one, as long as nobody has it
// open: no file is made and no file freed at every write, and a reader that still holds an
// old content keeps it whole. The spare is removed at the end. Without that support (another
// system, a file system that cannot swap two names), every call is a ReplaceFile.
class FileReplacer {
public:
    explicit FileReplacer(std::filesystem::path path) : path_(std::move(path)) {}
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;
    ~FileReplacer();

    // The content is the pieces one after the other.
    std::error_code replace(std::span<const std::string_view> pieces);
    std::error_code replace(std::string_view content) { return replace({&content, 1}); }

    // A file this object holds open, and what it knows of it.
    struct Held {
        int fd = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
    };

private:
    void dropSpare(bool removeName);

    std::filesystem::path path_;
    std::filesystem::path target_; // where the links of `path_` ended at the last call
    std::string spareName_;
    Held atTarget_;      // the file put at the target by the last call
    Held spare_;         // the file under the spare name
    bool plain_ = false; // the system cannot do better than ReplaceFile here
};

// The file a chain of symbolic links ends at (the path itself when it is no link).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

} // namespace thermavik::os
