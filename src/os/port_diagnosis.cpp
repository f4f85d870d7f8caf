#include "os/port_diagnosis.h"

#include "os/port_device.h"
#include "os/port_lock.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace thermavik::os {

std::vector<std::filesystem::path> LockFolders() {
    // The first this user may write is where the lock file goes: /run/lock, which /var/lock
    // usually leads to.
    std::vector<std::filesystem::path> folders = {
        "/run/lock",       "/var/lock", "/etc/locks", "/var/spool/locks",
        "/var/spool/uucp", "/tmp",      "/var/tmp",   "/var/lock/lockdev"};
    if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && *temp != '\0') {
        folders.emplace_back(temp);
    }
    return folders;
}

std::optional<LockHolder> FindLockHolder(const std::string& node,
                                         const std::vector<std::filesystem::path>& folders) {
    if (auto locker = FlockHolder(node)) {
        return locker;
    }
    for (const LockJudgement& judged : JudgeLockFiles(node, folders)) {
        if (!judged.stale) {
            return judged.holder;
        }
    }
    return std::nullopt;
}

std::string PortLockState(const std::string& device,
                          const std::vector<std::filesystem::path>& lockFolders) {
    const std::string node = DeviceNode(device);
    if (const auto holder = FindLockHolder(node, lockFolders)) {
        return "held by " + std::to_string(holder->pid) +
               (holder->name.empty() ? "" : " (" + holder->name + ")");
    }
    // With no holder, every lock file there is is stale.
    const std::vector<LockJudgement> judged = JudgeLockFiles(node, lockFolders);
    return judged.empty() ? std::string() : "stale lock " + judged.front().file.string();
}

namespace {

// The group other than root's whose members may do what the `wanted` group bits allow with
// the node, when there is one.
std::optional<std::string> GroupThatMay(const std::string& node, mode_t wanted) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || st.st_gid == 0 || (st.st_mode & wanted) != wanted) {
        return std::nullopt;
    }
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return std::string(found->gr_name);
    }
    return "dialout";
}

// "Permission denied", with the group that may read the device when there is one.
std::string PermissionReason(const std::string& node) {
    std::string reason = "Permission denied";
    if (const auto group = GroupThatMay(node, S_IRGRP)) {
        reason += "; add your user to the \"" + *group + "\" group and log in again";
    }
    return reason;
}

} // namespace

std::string OpenFailureReason(const std::string& node, OpenFault fault,
                              const std::string& systemText,
                              const std::vector<std::filesystem::path>& lockFolders) {
    struct stat st {};
    if (fault == OpenFault::NotFound || ::stat(node.c_str(), &st) != 0) {
        return "no such device";
    }
    if (fault == OpenFault::Other) {
        return systemText;
    }
    if (const auto holder = FindLockHolder(node, lockFolders)) {
        std::string reason = "held by process " + std::to_string(holder->pid);
        if (!holder->name.empty()) {
            reason += " (" + holder->name + ")";
        }
        return reason;
    }
    if (::access(node.c_str(), R_OK) != 0 && errno == EACCES) {
        return PermissionReason(node);
    }
    return "held by another program";
}

std::string AccessDenial(const std::string& device) {
    if (::access(device.c_str(), R_OK | W_OK) == 0 || errno != EACCES) {
        return {};
    }
    const bool readable = ::access(device.c_str(), R_OK) == 0;
    std::string denial = readable ? "not writable by you" : "not readable by you";
    // A serial port is opened for reading and writing: a group that may only read is no help.
    if (const auto group = GroupThatMay(device, S_IRGRP | S_IWGRP)) {
        denial += ": add yourself to the group " + *group;
    }
    return denial;
}

bool DeviceGone(int descriptor, const std::string& node) {
    pollfd pending{descriptor, POLLIN, 0};
    if (::poll(&pending, 1, 0) < 0 && errno != EINTR) {
        return true;
    }
    if ((pending.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return true; // hung up: an unplugged adapter, or the other end of a pseudo-terminal
    }
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) {
        return true; // the node was removed
    }
    termios settings{};
    return ::tcgetattr(descriptor, &settings) != 0 &&
           (errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF);
}

} // namespace thermavik::os
