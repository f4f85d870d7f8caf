#pragma once

#include <cstdint>
#include <filesystem>

namespace thermavik::os::record_io {

// How the record's file is opened to write rows, and to look at what is there.
extern const int kOpenFlags;
extern const int kCheckFlags;

// Cuts the file to `size` bytes; 0, or -1 with errno set.
int Truncate(int fd, std::uint64_t size);

enum class Lock { Held, Busy, Unavailable };

// The file's write lock, taken without waiting: Busy while another holds it, Unavailable where
// the file system has none.
Lock TryLock(int fd);
void Unlock(int fd);

// Whether `path`, looked at itself and not through a link at its name, is the regular file of
// `device` and `inode`: the file held. Never said on Windows, where the path is looked at
// again each time.
bool HeldFileAtName(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode);

} // namespace thermavik::os::record_io
