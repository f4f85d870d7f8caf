#include "os/port_diagnosis.h"
#ifndef _WIN32
#include "os/port_lock.h"
#endif
#include "support/monitor_fixture.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include "support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using testing::TempDir;
using testing::WriteBytes;

#ifdef _WIN32

// No lock files and no device nodes: the system itself refuses a port another program holds.
TEST(OpenFailureReason, SaysWhatTheSystemTells) {
    TempDir locks;
    WriteBytes(locks.path() / "LCK..COM3", "1\n");
    EXPECT_TRUE(LockFolders().empty());
    EXPECT_FALSE(FindLockHolder("COM3", {locks.path()}));
    EXPECT_EQ(OpenFailureReason("COM3", OpenFault::NotFound, "x", {locks.path()}),
              "no such device");
    EXPECT_EQ(OpenFailureReason("COM3", OpenFault::Refused, "x", {locks.path()}),
              "held by another program");
    EXPECT_EQ(OpenFailureReason("COM3", OpenFault::Other, "Invalid argument", {locks.path()}),
              "Invalid argument");
    EXPECT_TRUE(DeviceGone(-1, "COM3")) << "the serial library reports only a removal";
}

#else

struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("no pseudo-terminal can be had here");
        }
        node = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) {
            ::close(master);
        }
    }
    int master = -1;
    std::string node;
};

// The name of a pseudo-terminal's lock file: "LCK..pts_3".
std::string LockName(const Pty& pty) {
    return LockFileName(pty.node);
}

// A process that has ended, whose number no process has yet.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string Filled(std::string text, const std::string& pid, const std::string& ended) {
    for (const auto& [mark, value] : {std::pair{"PID", pid}, std::pair{"ENDED", ended}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.replace(at, std::string(mark).size(), value);
        }
    }
    return text;
}

struct LockCase {
    const char* name;
    std::string content; // PID: this process, ENDED: one that has ended
    bool deviceOpen;     // this process has the device open
    bool stale;
    std::string reason;
    friend void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }
};

class JudgeLockFile : public ::testing::TestWithParam<LockCase> {};

TEST_P(JudgeLockFile, ALockCountsOnlyWhileItsProcessHasTheDeviceOpen) {
    const LockCase& c = GetParam();
    Pty pty;
    TempDir dir;
    const std::string pid = std::to_string(::getpid());
    const std::string ended = std::to_string(EndedProcess());
    WriteBytes(dir.path() / LockName(pty), Filled(c.content, pid, ended));
    const int open = c.deviceOpen ? ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY) : -1;
    const auto judged = JudgeLockFiles(pty.node, {dir.path() / "none", dir.path(), dir.path()});
    if (open >= 0) {
        ::close(open);
    }
    ASSERT_EQ(judged.size(), 1u) << "one file, however often its folder is named";
    EXPECT_EQ(judged[0].file, dir.path() / LockName(pty));
    EXPECT_EQ(judged[0].stale, c.stale);
    EXPECT_EQ(judged[0].reason, Filled(c.reason, pid, ended));
    if (!c.stale) {
        EXPECT_EQ(judged[0].holder.pid, ::getpid());
        EXPECT_EQ(judged[0].holder.name, "os_tests") << "the name the system gives the process";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JudgeLockFile,
    ::testing::Values(
        LockCase{"HolderWithTheDeviceOpen", "PID\nsomething\nhost\n", true, false, ""},
        LockCase{"OlderKindOfFile", "      PID\n", true, false, ""},
        LockCase{"LiveProcessWithoutTheDevice", "PID\nthermavik\n", false, true,
                 "process PID (os_tests) does not have the device open"},
        LockCase{"EndedProcess", "ENDED\nold\n", true, true, "process ENDED has ended"},
        LockCase{"Garbage", "not a pid\n", true, true, "no process number in it"},
        LockCase{"NumberWithJunk", "PIDx\n", true, true, "no process number in it"},
        LockCase{"Empty", "", true, true, "no process number in it"},
        LockCase{"NegativeNumber", "-1\n", true, true, "no process number in it"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JudgeLockFiles, ALinkOrAPipeIsNoLockAndIsNotWaitedFor) {
    Pty pty;
    TempDir dir;
    const auto lock = dir.path() / LockName(pty);
    WriteBytes(dir.path() / "mine", std::to_string(::getpid()) + "\n");
    const int open = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY);
    std::filesystem::create_symlink(dir.path() / "mine", lock);
    auto judged = JudgeLockFiles(pty.node, {dir.path()});
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_TRUE(judged[0].stale);
    EXPECT_EQ(judged[0].reason, "a link");
    std::filesystem::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
    judged = JudgeLockFiles(pty.node, {dir.path()});
    ::close(open);
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].reason, "not a regular file");
    EXPECT_TRUE(JudgeLockFiles("/dev/ttyUSB9", {dir.path()}).empty());
}

TEST(FindLockHolder, NamesTheHolderOfTheDevicesFlockWithoutALockFile) {
    Pty pty;
    TempDir dir;
    EXPECT_FALSE(FindLockHolder(pty.node, {dir.path()}));
    const int open = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY);
    EXPECT_FALSE(FindLockHolder(pty.node, {dir.path()})) << "open, but neither locked nor named";
    ASSERT_EQ(::flock(open, LOCK_EX | LOCK_NB), 0);
    const auto holder = FindLockHolder(pty.node, {dir.path()});
    ::close(open);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_EQ(holder->name, "os_tests");
    EXPECT_EQ(PortLockState(pty.node, {dir.path()}), "");
    WriteBytes(dir.path() / LockName(pty), "      " + std::to_string(EndedProcess()) + "\n");
    EXPECT_EQ(PortLockState(pty.node, {dir.path()}),
              "stale lock " + (dir.path() / LockName(pty)).string());
}

TEST(PortLockFile, ReplacesAStaleLockWithoutFollowingALinkAndRemovesOnlyItsOwn) {
    Pty pty;
    TempDir dir;
    const auto lock = dir.path() / LockName(pty);
    const std::string mine = std::string(10 - std::to_string(::getpid()).size(), ' ') +
                             std::to_string(::getpid()) + "\n";
    {
        PortLockFile file;
        ASSERT_TRUE(file.write(pty.node, {dir.path() / "none", dir.path()}, {}));
        EXPECT_EQ(testing::ReadBytes(lock), mine) << "the pid in ten columns, as lockdev has it";
        EXPECT_EQ(std::filesystem::status(lock).permissions(), std::filesystem::perms(0644));
        PortLockFile second;
        EXPECT_FALSE(second.write(pty.node, {dir.path()}, {})) << "a lock that is not stale";
        EXPECT_EQ(testing::ReadBytes(lock), mine);
    }
    EXPECT_FALSE(std::filesystem::exists(lock)) << "removed when released";

    // A link planted at the name, to a file of the user's own.
    WriteBytes(dir.path() / "notebook.txt", "notes\n");
    std::filesystem::create_symlink(dir.path() / "notebook.txt", lock);
    PortLockFile file;
    const auto judged = JudgeLockFiles(pty.node, {dir.path()});
    ASSERT_TRUE(file.write(pty.node, {dir.path()}, judged));
    EXPECT_FALSE(std::filesystem::is_symlink(lock));
    EXPECT_EQ(testing::ReadBytes(lock), mine);
    EXPECT_EQ(testing::ReadBytes(dir.path() / "notebook.txt"), "notes\n");

    // Replaced by another program meanwhile: its file stays.
    WriteBytes(dir.path() / "other", "      1\n");
    std::filesystem::rename(dir.path() / "other", lock);
    file.release();
    EXPECT_EQ(testing::ReadBytes(lock), "      1\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{LockName(pty), "notebook.txt"}))
        << "no temporary file left";
}

TEST(OpenFailureReason, SaysWhatStandsInTheWay) {
    Pty pty;
    TempDir locks;
    EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::NotFound, "No such file", {locks.path()}),
              "no such device");
    EXPECT_EQ(OpenFailureReason("/dev/thermavik-none", OpenFault::Refused, "x", {locks.path()}),
              "no such device");
    EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::Other, "Invalid argument", {locks.path()}),
              "Invalid argument");
    if (::access(pty.node.c_str(), R_OK) == 0) {
        EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::Refused, "busy", {locks.path()}),
                  "held by another program");
    }
    WriteBytes(locks.path() / LockName(pty), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::Refused, "busy", {locks.path()}),
              "held by another program")
        << "a lock file of a process without the device is stale";
    const int open = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY);
    EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::Refused, "busy", {locks.path()}),
              "held by process " + std::to_string(::getpid()) + " (os_tests)");
    ::close(open);
}

// What `said` gives when worked out as a user who may not read the device (nobody, when this
// is root); "cannot become nobody" where that cannot be had.
std::string AsNobody(const std::function<std::string()>& said) {
    int out[2];
    if (::pipe(out) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // No program is started: the child runs on in this one, so where the build lies does
        // not matter to it.
        const auto nobody = testing::Nobody();
        if (::geteuid() == 0 && (!nobody || !nobody->become())) {
            ::_exit(97);
        }
        const std::string text = said();
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 97 ? "cannot become nobody" : text;
}

std::string ReasonAsNobody(const std::string& node) {
    return AsNobody([&node] { return OpenFailureReason(node, OpenFault::Refused, "denied", {}); });
}

// Gives the pseudo-terminal to the group dialout, its owner root or, for another user, that
// user. Returns why that cannot be done here, or empty.
std::string GiveToDialout(const Pty& pty) {
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr) {
        return "this system has no dialout group";
    }
    if (::chown(pty.node.c_str(), ::geteuid(), dialout->gr_gid) == 0) {
        return {};
    }
    EXPECT_NE(::geteuid(), 0u) << "root may give any file to any group";
    return "cannot give the pseudo-terminal to the dialout group as this user";
}

// Another user's open files cannot be seen: a lock file naming root's process 1, say, must
// not keep the port from everyone else. Such a lock counts only while its process holds the
// device's flock.
TEST(JudgeLockFiles, AnotherUsersProcessCountsOnlyWhileItHoldsTheDevicesFlock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can look at the lock of its own process as another user";
    }
    Pty pty;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    WriteBytes(dir.path() / LockName(pty), std::to_string(::getpid()) + "\n");
    const auto judged = [&] {
        const auto found = JudgeLockFiles(pty.node, {dir.path()});
        return found.size() != 1 ? std::string("no lock file")
               : found[0].stale  ? "stale: " + found[0].reason
                                 : "held by " + std::to_string(found[0].holder.pid);
    };
    const int open = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY);
    const std::string unlocked = AsNobody(judged);
    if (unlocked == "cannot become nobody") {
        ::close(open);
        GTEST_SKIP() << "cannot switch to the user nobody here";
    }
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(unlocked, "stale: process " + pid + " (os_tests) does not lock the device");
    EXPECT_EQ(judged(), "held by " + pid) << "its owner sees it has the device open";
    ASSERT_EQ(::flock(open, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(AsNobody(judged), "held by " + pid);
    ::close(open);
}

TEST(OpenFailureReason, APermissionDeniedNamesTheGroupThatMayRead) {
    Pty pty;
    if (const std::string cannot = GiveToDialout(pty); !cannot.empty()) {
        GTEST_SKIP() << cannot;
    }
    ASSERT_EQ(::chmod(pty.node.c_str(), 0060), 0);
    const std::string reason = ReasonAsNobody(pty.node);
    if (reason == "cannot become nobody") {
        GTEST_SKIP() << "cannot switch to the user nobody here";
    }
    EXPECT_EQ(reason, "Permission denied; add your user to the \"dialout\" group and log in again");

    ASSERT_EQ(::chmod(pty.node.c_str(), 0600), 0);
    EXPECT_EQ(ReasonAsNobody(pty.node), "Permission denied") << "no group may read it";
}

TEST(AccessDenial, SaysWhatKeepsThisUserFromADevice) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can look at a device as another user, nobody";
    }
    Pty pty;
    if (const std::string cannot = GiveToDialout(pty); !cannot.empty()) {
        GTEST_SKIP() << cannot;
    }
    EXPECT_EQ(AccessDenial(pty.node), "") << "its owner may";
    const auto denial = [&pty] { return AccessDenial(pty.node); };
    ASSERT_EQ(::chmod(pty.node.c_str(), 0660), 0);
    const std::string grouped = AsNobody(denial);
    if (grouped == "cannot become nobody") {
        GTEST_SKIP() << "cannot switch to the user nobody here";
    }
    EXPECT_EQ(grouped, "not readable by you: add yourself to the group dialout");
    ASSERT_EQ(::chmod(pty.node.c_str(), 0600), 0);
    EXPECT_EQ(AsNobody(denial), "not readable by you") << "no group may open it";
    ASSERT_EQ(::chmod(pty.node.c_str(), 0644), 0);
    EXPECT_EQ(AsNobody(denial), "not writable by you");
    ASSERT_EQ(::chmod(pty.node.c_str(), 0666), 0);
    EXPECT_EQ(AsNobody(denial), "");
    EXPECT_EQ(AccessDenial("/dev/thermavik-none"), "") << "a missing device is no matter of rights";

    // A file will do as well as a device node.
    TempDir dir;
    const auto file = dir.path() / "port";
    WriteBytes(file, "");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_EQ(AsNobody([&file] { return AccessDenial(file.string()); }), "not readable by you");
}

TEST(DeviceGone, AnEmptyReadIsNoVanishedDevice) {
    Pty pty;
    const int port = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    EXPECT_FALSE(DeviceGone(port, pty.node));
    ASSERT_EQ(::write(pty.master, "abc\n", 4), 4);
    const int thief = ::open(pty.node.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(thief, 0);
    pollfd ready{thief, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    char buffer[8];
    EXPECT_EQ(::read(thief, buffer, sizeof buffer), 4);
    EXPECT_EQ(::read(port, buffer, sizeof buffer), -1) << "the other reader took the bytes";
    EXPECT_FALSE(DeviceGone(port, pty.node));
    ::close(thief);

    ::close(pty.master);
    pty.master = -1;
    EXPECT_TRUE(DeviceGone(port, pty.node)) << "the other end hung up";
    ::close(port);
}

#endif

} // namespace
} // namespace thermavik::os
