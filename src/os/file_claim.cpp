#include "os/file_claim.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace thermavik::os {

namespace {

// A hash that every build computes alike (FNV-1a), so that two versions of the program make
// the same claim of a file.
std::uint64_t StableHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ std::uint8_t(c)) * 1099511628211ull;
    }
    return hash;
}

} // namespace

int ClaimFile(int folder, const std::string& name, bool& taken) {
    taken = false;
#ifdef __linux__
    struct stat st {};
    if (::fstat(folder, &st) != 0) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The first byte stays 0: a name in the abstract namespace, with no file behind it.
    const int length = std::snprintf(
        address.sun_path + 1, sizeof address.sun_path - 1, "thermavik-file-%llx-%llx-%016llx",
        static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
        static_cast<unsigned long long>(StableHash(name)));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(length));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        taken = errno == EADDRINUSE;
        ::close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder, (void)name;
    return -1;
#endif
}

} // namespace thermavik::os
