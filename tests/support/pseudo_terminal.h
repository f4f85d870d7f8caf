#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace thermavik::testing {

// The system's lock file of a pseudo-terminal: "/run/lock/LCK..pts_3", where the monitor
// writes it.
inline std::filesystem::path SystemLockFile(const std::string& device) {
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::path("/run/lock") / ("LCK.." + name);
}

// Removes what a monitor ended with SIGKILL left for an earlier pseudo-terminal of the same
// number: nobody has the new one yet, and a monitor would say the stale lock on stderr.
inline void RemoveLeftLockFile(const std::string& device) {
    std::error_code ignored;
    std::filesystem::remove(SystemLockFile(device), ignored);
}

// The other end of a pseudo-terminal: what the board would be on a real cable. A lock file
// left for an earlier terminal of the same number is removed.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal can be had here");
        }
        device_ = ::ptsname(master_);
        RemoveLeftLockFile(device_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() { close(); }
    void write(const std::vector<std::uint8_t>& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Writes `bytes` unless the far end has taken nothing for `timeoutMs`: whether all went.
    // A far end that stopped reading cannot hold the writer for good.
    bool writeWithin(const std::vector<std::uint8_t>& bytes, int timeoutMs) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd p{master_, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) != 1) {
                return false;
            }
            const ssize_t n = ::write(master_, bytes.data() + done,
                                      std::min<std::size_t>(bytes.size() - done, kMostAtOnce));
            if (n <= 0) {
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }
    // What the far end has written and arrives within `timeoutMs`, all of it that is waiting;
    // empty when nothing comes. While nobody holds the far end open there is nothing to wait
    // on, so it looks again a little later.
    std::vector<std::uint8_t> read(int timeoutMs) const {
        constexpr int kRetryMs = 10;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return {};
        }
        std::vector<std::uint8_t> bytes(1 << 16);
        const ssize_t n = (p.revents & POLLIN) ? ::read(master_, bytes.data(), bytes.size()) : -1;
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, kRetryMs)));
            return {};
        }
        bytes.resize(std::size_t(n));
        return bytes;
    }
    void close() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }
    const std::string& device() const { return device_; }

private:
    // What a terminal takes at the least once it has room (its buffer holds far more).
    static constexpr std::size_t kMostAtOnce = 64;
    int master_ = -1;
    std::string device_;
};

// Gives Wine's programs in the prefix the far end of a pseudo-terminal as COMn: Wine opens
// the device its "comn" link names when a program opens COMn or \\.\COMn.
inline void GiveComPortToWine(const std::filesystem::path& prefix, int n,
                              const std::string& device) {
    const auto link = prefix / "dosdevices" / ("com" + std::to_string(n));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device, link);
}

inline std::vector<std::uint8_t> CountingBytes(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = std::uint8_t(first + i);
    }
    return out;
}

} // namespace thermavik::testing
