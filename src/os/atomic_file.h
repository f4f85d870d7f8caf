#pragma once

#include <filesystem>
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

// The file a chain of symbolic links ends at (the path itself when it is no link).
std::filesystem::path FollowLinks(const std::filesystem::path& path);

} // namespace thermavik::os
