#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace thermavik::os {

// A log of lines that stays small: once a line would take the file past its limit, the file
// becomes "<file>.1" (the one there before is dropped) and a new file begins. The file is
// opened for appending without following a symbolic link at its name, and only a regular file
// of this user's with no other name is written: a link, a second name of another file or
// anything else put there is refused, never written through.
class LogFile {
public:
    LogFile(std::filesystem::path path, std::size_t limit);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends the line and an end of line. Returns the reason of a failure, empty when none;
    // after a failure the next line tries again.
    std::string append(std::string_view line);

    const std::filesystem::path& path() const { return path_; }

private:
    std::string open();
    void close();
    std::string rotate();
    // Writes `text` whole at the end; the reason of a failure, empty when none.
    std::string writeAll(std::string_view text);
    static const std::string_view kLineEnd; // as the system's editors write it

    std::filesystem::path path_;
    std::size_t limit_;
    std::size_t size_ = 0;
    int fd_ = -1;
};

} // namespace thermavik::os
