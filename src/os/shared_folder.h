#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

struct stat;

namespace thermavik::os {

// The mode of a file that replaces `replaced`: the same as that file's, or, for a new file
// (null), the usual one (0666 less the umask).
mode_t ReplacementMode(const struct stat* replaced);

// Opens a folder to work on the names inside it (openat, renameat), following the links on
// its way only where no other user can have slipped one in: a link is followed when this user
// or root made it, or when it lies in a folder of this user's or root's that nobody else may
// write to; another user's link is never followed, in a folder others may write to (/tmp, a
// group's folder) or in that user's own, whether the kernel protects shared folders or not. Each
// step opens one name inside the folder opened before it, without following a link there, so no
// link can be slipped in behind a check. Returns the descriptor, or -1 with the reason in `failure`
// (ReplaceRefusal::ForeignLink for a link refused). Not on Windows.
int OpenFolder(const std::filesystem::path& folder, std::error_code& failure);

// Opens the folder of the file at `file` as OpenFolder does, and sets `name` to the file's
// name inside it. A link at the file's own name is followed by the same rule, to the folder
// and the name where it ends, so a user's link to a file of their own goes on working; one
// that another user made is refused
// (ReplaceRefusal::ForeignFileLink). Returns the folder's descriptor, or -1 with the reason.
// The name may still be a link when something else makes one there meanwhile: open it with
// O_NOFOLLOW. Not on Windows.
int OpenFileFolder(const std::filesystem::path& file, std::string& name, std::error_code& failure);

// The names in the folder `folder` (a descriptor OpenFolder gave, which stays open), read
// through the descriptor and so never through a link put at the folder's path since; "." and
// ".." left out, in no order. Empty with the reason in `failure` when it cannot be read.
std::vector<std::string> FolderNames(int folder, std::error_code& failure);

// Whether the folder `folder` (an open descriptor) was removed: nothing made in it is seen
// by anyone, and the path that named it should be opened again.
bool FolderRemoved(int folder);

} // namespace thermavik::os
