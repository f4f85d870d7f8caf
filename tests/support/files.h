#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace thermavik::testing {

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Whether a file's access rights hold for this process: root reads and writes any file.
bool AccessRightsApply();

// While it lives, the file at `path` cannot be read: its mode allows nothing on POSIX, and on
// Windows another holder keeps it open without sharing it.
class ReadBlocked {
public:
    explicit ReadBlocked(const std::filesystem::path& path);
    ~ReadBlocked();
    ReadBlocked(const ReadBlocked&) = delete;
    ReadBlocked& operator=(const ReadBlocked&) = delete;

private:
    std::function<void()> undo_;
};

// While it lives, the file at `path` cannot be replaced: its folder is read-only on POSIX,
// and on Windows another holder keeps the file open without letting anyone rename over it.
class ReplaceBlocked {
public:
    explicit ReplaceBlocked(const std::filesystem::path& path);
    ~ReplaceBlocked();
    ReplaceBlocked(const ReplaceBlocked&) = delete;
    ReplaceBlocked& operator=(const ReplaceBlocked&) = delete;

private:
    std::function<void()> undo_;
};

} // namespace thermavik::testing
