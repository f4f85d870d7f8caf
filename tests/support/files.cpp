#include "support/files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thermavik::testing {

TempDir::TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("thermavik-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32

namespace {
// Another holder of the file, sharing it only as `share` allows.
std::function<void()> Hold(const std::filesystem::path& path, DWORD share) {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path.string() + " open");
    }
    return [h] { ::CloseHandle(h); };
}
} // namespace

bool AccessRightsApply() {
    return true; // a file held without sharing is closed to administrators too
}

ReadBlocked::ReadBlocked(const std::filesystem::path& path) : undo_(Hold(path, 0)) {}

ReplaceBlocked::ReplaceBlocked(const std::filesystem::path& path)
    : undo_(Hold(path, FILE_SHARE_READ)) {}

#else

bool AccessRightsApply() {
    return ::geteuid() != 0;
}

ReadBlocked::ReadBlocked(const std::filesystem::path& path) {
    ::chmod(path.c_str(), 0);
    undo_ = [path] { ::chmod(path.c_str(), 0600); };
}

ReplaceBlocked::ReplaceBlocked(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    ::chmod(folder.c_str(), 0500);
    undo_ = [folder] { ::chmod(folder.c_str(), 0700); };
}

#endif

ReadBlocked::~ReadBlocked() {
    undo_();
}

ReplaceBlocked::~ReplaceBlocked() {
    undo_();
}

} // namespace thermavik::testing
