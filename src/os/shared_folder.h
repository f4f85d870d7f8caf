#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace thermavik::os {

// Opens a folder to work on the names inside it (openat, renameat), following the links on
// its way only where no other user can have slipped one in: in a folder that others may write
// to (/tmp, a group's folder), a link is followed only when this user, root or the folder's
// owner made it, whether the kernel protects shared folders or not. Each step opens one name
// inside the folder opened before it, without following a link there, so no link can be
// slipped in behind a check. Returns the descriptor, or -1 with the reason in `failure`
// (ReplaceRefusal::ForeignLink for a link refused). Not on Windows.
int OpenFolder(const std::filesystem::path& folder, std::error_code& failure);

// Opens the folder of the file at `file` as OpenFolder does, and sets `name` to the file's
// name inside it. A link at the file's own name is followed by the same rule, to the folder
// and the name where it ends, so a user's link to a file of their own goes on working; one
// that another user made in a folder others may write to is refused
// (ReplaceRefusal::ForeignFileLink). Returns the folder's descriptor, or -1 with the reason.
// The name may still be a link when something else makes one there meanwhile: open it with
// O_NOFOLLOW. Not on Windows.
int OpenFileFolder(const std::filesystem::path& file, std::string& name, std::error_code& failure);

// Whether the folder `folder` (an open descriptor) was removed: nothing made in it is seen
// by anyone, and the path that named it should be opened again.
bool FolderRemoved(int folder);

} // namespace thermavik::os
