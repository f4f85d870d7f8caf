#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace thermavik::os {

// Where a file that is looked at and opened again and again lives: on POSIX its folder, opened
// by each call of open() (see OpenFileFolder), and the file's name in it, so that a look at
// the name and the open that follows concern the same folder and no link at the name is
// followed. On Windows the path itself.
class FilePlace {
public:
    explicit FilePlace(std::filesystem::path path) : path_(std::move(path)) {}
    ~FilePlace();
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;

    // Opens the folder as the path names it now. The reason of a failure.
    std::error_code open();
    // What has the file's name now, a link itself rather than what it leads to; false with
    // the reason in errno.
    bool status(struct stat& st) const;
    // Opens the file with `flags`, never through a link at its name; -1 with errno set.
    int openFile(int flags, int mode) const;
    // Whether a symbolic link has the file's name (never on Windows, where making one needs a
    // privilege).
    bool linkAtName() const;
    // Why no file can be made in the folder: 0 when one can, else the system's error number.
    int cannotMake() const;
    // The folder, as the path names it.
    std::filesystem::path folder() const;

private:
    std::filesystem::path path_;
    int folder_ = -1;
    std::string name_;
};

} // namespace thermavik::os
