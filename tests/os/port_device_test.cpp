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

// Case aside, and whatever follows a first dot or blanks after the name.
TEST(WindowsDeviceName, IsTheSystemsDevicesAlone) {
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"COM3", true},       {"com3.csv", true}, {"COM9 .json", true}, {"LPT1", true},
        {"CON", true},        {"nul.txt", true},  {"Aux", true},        {"PRN.x.y", true},
        {"COM0", true},       {"COM10", false},   {"COM", false},       {"COM3_", false},
        {"COM3_.csv", false}, {"CONSOLE", false}, {"dev_ttyS0", false}, {"280A2DEC89025CC2", false},
        {"", false},          {".COM3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsDeviceName(c.name), c.device) << c.name;
    }
}

#ifdef _WIN32

TEST(PortNameInFiles, IsNeverADevice) {
    EXPECT_EQ(PortNameInFiles("COM3"), "COM3_");
    EXPECT_EQ(PortNameInFiles("COM12"), "COM12");
    EXPECT_EQ(PortNameInFiles("_COM3"), "_COM3");
}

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

TEST(PortNameInFiles, IsThePortsNameAsItStands) {
    EXPECT_EQ(PortNameInFiles("COM3"), "COM3");
    EXPECT_EQ(PortNameInFiles("dev_ttyUSB0"), "dev_ttyUSB0");
}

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
