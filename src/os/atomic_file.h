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
// of this user's is followed: the file it points at is replaced and the link stays a link.
// One that another user made in a folder others may write to is never followed
// (ReplaceRefusal::ForeignFileLink), nor one on the way to the folder (see OpenFolder). With
// `durable` the data reaches the disk before the rename, so a power cut leaves the old or the
// new content. Returns the reason of a failure, and leaves no temporary file behind.
std::error_code ReplaceFile(const std::filesystem::path& path, std::string_view content,
                            bool durable);
// The same with the content given in pieces, written one after the other.
std::error_code ReplaceFile(const std::filesystem::path& path,
                            std::span<const std::string_view> pieces, bool durable);

// Why a FileReplacer leaves its file alone, beside the system's own reasons.
enum class ReplaceRefusal {
    Link = 1,        // the file's name is a symbolic link
    NotAFile,        // something other than a file or a folder has the name
    ForeignLink,     // the folder is reached through a link another user put in a shared folder
    OtherWriter,     // another FileReplacer, in this program or another, keeps the same file
    ForeignFileLink, // the file's name is a link another user put in a shared folder
};
const std::error_category& ReplaceRefusalCategory();
std::error_code make_error_code(ReplaceRefusal refusal);

// Replaces one file's content again and again as ReplaceFile does, at a fraction of its cost
// where the system allows, and safely in a folder others may write to (/tmp). The file that
// the last replacement took the place of is kept under the name "<file>.spare" and written
// again for the next one, as long as nobody has it open: no file is made and no file freed at
// every write, and a reader that still holds an old content keeps it whole. The spare is
// removed at the end. Without that support (another system, a file system that cannot swap
// two names), every call writes a new temporary file and renames it over the file.
//
// The folder is opened once (see OpenFolder) and every name is taken inside it. No link at
// the file's name or the spare's is ever followed: a link at the file's name is refused
// (ReplaceRefusal::Link) and left as it is, one at the spare's is removed, never written
// through; only files this object made itself are written to. From its first write on it
// holds a claim of the file (see ClaimFile), so a second one on the same file, in this
// program or another, is refused (ReplaceRefusal::OtherWriter) until the first ends.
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
    std::error_code openFolder();
    void closeFolder();
    std::error_code freshSpare(unsigned mode);
    std::error_code replacePlainly(std::span<const std::string_view> pieces, unsigned mode);
    std::error_code swapIn(std::span<const std::string_view> pieces, bool exists, unsigned mode);
    void dropSpare(bool removeName);

    std::filesystem::path path_;
    int folder_ = -1;        // the folder of the file, opened at the first call that could
    std::string name_;       // the file's name inside it
    std::string spareName_;  // and the spare's
    Held atTarget_;          // the file put at the name by the last call
    Held spare_;             // the file under the spare name
    int claim_ = -1;         // this object's claim of the file (see ClaimFile)
    bool claimed_ = false;   // the claim is held, or the system has none to hold
    unsigned tempCount_ = 0; // for the names of temporary files
    bool plain_ = false;     // the system cannot do better than a new file at every call
};

// The file a chain of symbolic links ends at (the path itself when it is no link).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

} // namespace thermavik::os

template <> struct std::is_error_code_enum<thermavik::os::ReplaceRefusal> : std::true_type {};
