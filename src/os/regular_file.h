#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace thermavik::os {

// What a reader asks of a file a user named, beyond its being a regular file.
struct FileRules {
    std::size_t limit = std::numeric_limits<std::size_t>::max();  // the most bytes it may hold
    std::string_view tooLarge = "larger than such a file can be"; // the reason past the limit
    bool noFollow = false; // a symbolic link at the name is refused, not followed
    // As ssh takes its keys: refused when its group or others may write it, or when another
    // user than this one or root owns it. Not checked on Windows.
    bool ownerOnly = false;
    // A relative path is taken in this open folder (a descriptor OpenFolder gave) rather than
    // in the working one, so a folder put at the folder's path since is not read. -1: the
    // working folder. Not on Windows.
    int within = -1;
};

// A file a user named, opened for reading without waiting on it: a named pipe, a device, a
// socket or a folder is refused before it is opened, and again if one was put at the name in
// between. Reading past the limit stops with the rules' reason.
class RegularFile {
public:
    RegularFile(const std::filesystem::path& path, const FileRules& rules);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Whether the open failed because nothing is at the name.
    bool missing() const { return missing_; }
    // Why it cannot be opened or read on: the system's reason ("Permission denied"), "not a
    // regular file", the rules' reason for a file too large or one others may write; empty
    // while there is none.
    const std::string& error() const { return error_; }

    // Reads up to `size` bytes; returns how many, 0 at the end and after a failure.
    std::size_t read(char* into, std::size_t size);
    // Hands the open descriptor (the C library's, on Windows too) to the caller, who closes it;
    // -1 when none is open. The limit no longer holds for what the caller reads.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes a descriptor release() gave that its taker could not use.
    static void closeReleased(int fd);

private:
    std::size_t readSome(char* into, std::size_t size); // the system's read, -1 on failure

    int fd_ = -1;
    bool missing_ = false;
    std::string error_;
    std::size_t limit_;
    std::string_view tooLarge_;
    std::uint64_t done_ = 0;
};

struct FileContent {
    std::string content;
    std::string error; // as RegularFile::error(), empty when the whole file was read
    bool missing = false;
};

// The whole content of a regular file of at most rules.limit bytes, or why it cannot be had.
FileContent ReadRegularFile(const std::filesystem::path& path, const FileRules& rules);

} // namespace thermavik::os
