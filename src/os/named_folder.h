#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace thermavik::os {

// A folder a user names, opened once by the rules of OpenFolder (no other user's link
// followed on the way) and listed through what was opened, so a folder put at its path
// afterwards is not what is listed. Windows has no such links: there it is listed by its path.
class NamedFolder {
public:
    explicit NamedFolder(const std::filesystem::path& path);
    ~NamedFolder();
    NamedFolder(const NamedFolder&) = delete;
    NamedFolder& operator=(const NamedFolder&) = delete;

    // Why it could not be opened; empty when it is open.
    const std::error_code& failure() const { return failure_; }
    // The names in it, "." and ".." left out, in no order; empty with the reason in `failure`
    // when it cannot be read.
    std::vector<std::string> names(std::error_code& failure) const;
    // The folder as opened, for reading the files in it; -1 on Windows.
    int descriptor() const { return fd_; }

private:
    std::filesystem::path path_;
    std::error_code failure_;
    int fd_ = -1;
};

} // namespace thermavik::os
