#pragma once

#include "os/port_diagnosis.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Lock files of serial devices and who holds a device, on Linux. Exclusive use of a device
// comes from the device itself (TIOCEXCL and flock on the descriptor); the "LCK..name" lock
// file is written only as a courtesy to the programs that look for it, and one whose process
// has ended or does not have the device open counts for nothing.
namespace thermavik::os {

// "LCK..ttyUSB0" for "/dev/ttyUSB0", "LCK..pts_3" for "/dev/pts/3".
std::string LockFileName(const std::string& node);

// What a device's lock file says, judged against the device.
struct LockJudgement {
    std::filesystem::path file;
    bool stale = false;
    LockHolder holder;  // the process it names, when it names one
    std::string reason; // why it is stale: "process 1234 has ended", ...
};

// The device's lock files in `folders` (each file once, however many names its folder has):
// held when the process a file names has the device open, or is another user's whose open
// files this user may not see while it holds the device's own lock; stale otherwise.
std::vector<LockJudgement> JudgeLockFiles(const std::string& node,
                                          const std::vector<std::filesystem::path>& folders);

// Whether the process has the device open: nothing when this user may not look.
std::optional<bool> ProcessHasDevice(long pid, const std::string& node);

// The process that holds the flock of the device, when one does.
std::optional<LockHolder> FlockHolder(const std::string& node);

// The name the system gives a process ("minicom"), empty when it does not say.
std::string ProcessName(long pid);

// This process's lock file for a device, in the first of the folders this user may write:
// made where there is none, put in the place of a stale one this user may replace, removed
// when released (if it is still the one written).
class PortLockFile {
public:
    PortLockFile() = default;
    PortLockFile(const PortLockFile&) = delete;
    PortLockFile& operator=(const PortLockFile&) = delete;
    ~PortLockFile() { release(); }

    // False when no lock file could be written (no folder to write in, a live lock there).
    bool write(const std::string& node, const std::vector<std::filesystem::path>& folders,
               const std::vector<LockJudgement>& judged);
    void release();

private:
    bool writeIn(int folder, const std::string& name, bool replace);

    int folder_ = -1;
    std::string name_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

} // namespace thermavik::os
