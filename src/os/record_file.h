#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace thermavik::os {

class FilePlace;

// A file that grows by whole lines under a fixed header: every line is written with one
// write and reaches the system at once, so a crash of the program loses at most the line
// being written; a line the system takes only in part (a full disk) is cut off again. An
// existing file with the same header is appended to; a file without it is never touched.
// A file that was removed, replaced (renamed away and made again) or emptied in place starts
// again with its header. Before each line the path is walked anew and the file is looked at
// and opened in the folder found, following a link at its name only as OpenFileFolder does
// (never one another user made in a shared folder). Writers of one file take its lock around
// their look at it and their write, so two of them making it at once write one header.
class RecordFile {
public:
    RecordFile(std::filesystem::path path, std::string header);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Appends one line (its end included). Returns the reason of a failure, empty on success.
    std::string append(std::string_view line);

    const std::filesystem::path& path() const { return path_; }

private:
    std::string open();
    std::string write(bool opened, std::string_view line);
    void close();
    bool stillThere() const;

    std::filesystem::path path_;
    std::string header_;
    int fd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::unique_ptr<FilePlace> place_;
};

// Why a record with `header` cannot be kept at `path`, empty when it can: a file there must be
// a regular one that can be written, empty or beginning with the header; where nothing is
// there yet, its folder must be there and writable. Nothing is made or changed.
std::string CheckRecordPath(const std::filesystem::path& path, std::string_view header);

} // namespace thermavik::os
