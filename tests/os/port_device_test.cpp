#include "os/port_device.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using Env = std::map<std::string, std::string>;

Getenv From(const Env& env) {
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

#ifdef _WIN32

TEST(PortsConfigPath, IsInTheRoamingApplicationData) {
    EXPECT_EQ(PortsConfigPath(From({{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}})),
              std::filesystem::path("C:\\Users\\u\\AppData\\Roaming") / "thermavik" / "ports.conf");
    EXPECT_EQ(PortsConfigPath(From({{"HOME", "/home/u"}})), "");
}

TEST(DeviceNode, IsThePortsOwnName) {
    EXPECT_EQ(DeviceNode("COM3"), "COM3");
    EXPECT_FALSE(DevicePresent("COM200"));
    EXPECT_FALSE(DevicePresent("thermavik-none"));
}

#else

TEST(PortsConfigPath, FollowsTheXdgRule) {
    EXPECT_EQ(PortsConfigPath(From({{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}})),
              "/x/conf/thermavik/ports.conf");
    EXPECT_EQ(PortsConfigPath(From({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}})),
              "/home/u/.config/thermavik/ports.conf");
    EXPECT_EQ(PortsConfigPath(From({{"HOME", "/home/u"}})), "/home/u/.config/thermavik/ports.conf");
    EXPECT_EQ(PortsConfigPath(From({})), "");
}

TEST(DeviceNode, ResolvesLinksToTheDeviceItself) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << "no pseudo-terminal can be had here";
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);
    testing::TempDir dir;
    const auto link = dir.path() / "usb-Board_A1-if00-port0";
    const auto chain = dir.path() / "chain";
    std::filesystem::create_symlink(pty, link);
    std::filesystem::create_symlink(link.filename(), chain); // a relative link to a link
    EXPECT_EQ(DeviceNode(link.string()), pty);
    EXPECT_EQ(DeviceNode(chain.string()), pty);
    EXPECT_EQ(DeviceNode(pty), pty);
    EXPECT_EQ(DeviceNode("/dev/thermavik-none"), "/dev/thermavik-none");
    EXPECT_TRUE(DevicePresent(link.string()));
    EXPECT_TRUE(DevicePresent(pty));
    EXPECT_FALSE(DevicePresent("/dev/thermavik-none"));
    EXPECT_FALSE(DevicePresent(dir.path().string())) << "a folder is no device";
    ::close(master);
    std::filesystem::remove(link);
    EXPECT_FALSE(DevicePresent(chain.string())) << "a link to nothing";
}

#endif

} // namespace
} // namespace thermavik::os
