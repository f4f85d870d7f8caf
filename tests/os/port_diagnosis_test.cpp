#include "os/port_diagnosis.h"
#include "support/monitor_fixture.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include "support/other_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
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

TEST(FindLockHolder, NamesTheLiveProcessOfEitherKindOfLockFile) {
    TempDir dir;
    const std::vector<std::filesystem::path> folders{dir.path() / "none", dir.path()};
    EXPECT_FALSE(FindLockHolder("/dev/pts/7", folders));
    WriteBytes(dir.path() / "LCK..pts_7", std::to_string(::getpid()) + "\nsomething\nhost\n");
    const auto holder = FindLockHolder("/dev/pts/7", folders);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_EQ(holder->name, "os_tests") << "the name the system gives the process";

    WriteBytes(dir.path() / "LCK..ttyUSB0", "      " + std::to_string(::getpid()) + "\n");
    EXPECT_TRUE(FindLockHolder("/dev/ttyUSB0", folders));
    EXPECT_FALSE(FindLockHolder("/dev/ttyUSB1", folders));
}

TEST(FindLockHolder, IgnoresTheLockOfAnEndedProcessAndGarbage) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    WriteBytes(dir.path() / "LCK..ttyACM0", std::to_string(child) + "\nold\n");
    EXPECT_FALSE(FindLockHolder("/dev/ttyACM0", {dir.path()}));
    WriteBytes(dir.path() / "LCK..ttyACM0", "not a pid\n");
    EXPECT_FALSE(FindLockHolder("/dev/ttyACM0", {dir.path()}));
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
    std::string lockName = "LCK.." + pty.node.substr(5);
    lockName.replace(lockName.find('/'), 1, "_");
    WriteBytes(locks.path() / lockName, std::to_string(::getpid()) + "\n");
    EXPECT_EQ(OpenFailureReason(pty.node, OpenFault::Refused, "busy", {locks.path()}),
              "held by process " + std::to_string(::getpid()) + " (os_tests)");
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
