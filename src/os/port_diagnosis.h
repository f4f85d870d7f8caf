#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace thermavik::os {

// A live process named in a device's lock file.
struct LockHolder {
    long pid = 0;
    std::string name; // empty when the system does not say
};

// The folders serial programs keep their "LCK..name" lock files in.
std::vector<std::filesystem::path> LockFolders();

// The process that holds the device node: the holder of its flock, else a live process of a
// lock file that has the device open (see JudgeLockFiles). Nothing when none does.
std::optional<LockHolder> FindLockHolder(const std::string& node,
                                         const std::vector<std::filesystem::path>& folders);

// What --list-ports says of a present device's locks: "held by 1234 (minicom)", "stale lock
// /run/lock/LCK..ttyUSB0", or nothing.
std::string PortLockState(const std::string& device,
                          const std::vector<std::filesystem::path>& lockFolders);

// How an open of a device failed, as the serial library tells it.
enum class OpenFault {
    NotFound, // no such device, or no hardware behind the node
    Refused,  // permission, or held by another program
    Other,
};

// The reason for the line "cannot open COM3 (DEVICE): REASON": "no such device",
// "Permission denied; add your user to the "dialout" group and log in again",
// "held by process 1234 (name)", "held by another program", or the system's own text.
std::string OpenFailureReason(const std::string& node, OpenFault fault,
                              const std::string& systemText,
                              const std::vector<std::filesystem::path>& lockFolders);

// Why this user cannot open a device that is there, empty when nothing stands in the way (or
// the system cannot tell): "not readable by you: add yourself to the group dialout", or "not
// readable by you" when no group may read it ("writable" for a device that may be read only).
std::string AccessDenial(const std::string& device);

// Whether the device behind an open descriptor has gone: hung up, in error, or its node
// removed. A device that merely has nothing to read (another reader took the bytes) has not.
bool DeviceGone(int descriptor, const std::string& node);

} // namespace thermavik::os
