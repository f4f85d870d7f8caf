// ReplaceFile on Windows: a new file beside the old one, then moved over it.

#include "os/atomic_file.h"

#include <algorithm>
#include <random>
#include <string>

#include <windows.h>
// The system's own ReplaceFile is a macro; the function defined here is this layer's.
#undef ReplaceFile

namespace thermavik::os {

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

} // namespace thermavik::os
