#pragma once

#include <filesystem>
#include <system_error>

namespace thermavik::os {

// Opens a folder to work on the names inside it (openat, renameat), following the links on
// its way as the kernel does with its protection of shared folders on, whether it is on or
// not: in a sticky folder that everyone may write (/tmp), a link is followed only when this
// user or the folder's owner made it. Each step opens one name inside the folder opened
// before it, without following a link there, so no link can be slipped in behind a check.
// Returns the descriptor, or -1 with the reason in `failure`. Not on Windows.
int OpenFolder(const std::filesystem::path& folder, std::error_code& failure);

} // namespace thermavik::os
