#include "os/port_device.h"
#include "support/monitor_fixture.h"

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

std::string Device(int number, const std::map<int, std::string>& mapped, const Env& env) {
    const auto device = DeviceForPort(number, mapped, From(env));
    return device ? device->device : "none";
}

struct DefaultCase {
    int number;
    const char* device;
};
#ifdef _WIN32
const DefaultCase kDefaults[] = {{1, "COM1"}, {9, "COM9"}, {10, "COM10"}, {255, "COM255"}};
#else
const DefaultCase kDefaults[] = {
    {1, "/dev/ttyS0"}, {10, "/dev/ttyS9"}, {20, "/dev/ttyS19"}, {255, "/dev/ttyS254"}};
#endif

TEST(DefaultDevice, IsThisSystemsOwnNameOfThePort) {
    for (const DefaultCase& c : kDefaults) {
        EXPECT_EQ(DefaultDevice(c.number), c.device) << "COM" << c.number;
        EXPECT_EQ(Device(c.number, {}, {}), c.device) << "COM" << c.number;
    }
}

TEST(DeviceForPort, TheVariableThenTheMappingFileThenTheDefault) {
    const Env none;
    const Env com3{{"THERMAVIK_COM3", "/dev/ttyUSB0"}};
    EXPECT_EQ(Device(3, {}, com3), "/dev/ttyUSB0");
    EXPECT_EQ(Device(4, {}, com3), DefaultDevice(4));
    const std::map<int, std::string> mapped{{3, "/dev/serial/by-id/usb-a"}, {4, "/dev/ttyACM0"}};
    EXPECT_EQ(Device(3, mapped, com3), "/dev/ttyUSB0") << "the variable comes first";
    EXPECT_EQ(DeviceForPort(3, mapped, From(com3))->source, DeviceSource::Environment);
    EXPECT_EQ(DeviceForPort(5, mapped, From(com3))->source, DeviceSource::Default);
    const Env empty{{"THERMAVIK_COM3", ""}};
    if (PortMappingSupported()) {
        EXPECT_EQ(Device(4, mapped, com3), "/dev/ttyACM0");
        EXPECT_EQ(DeviceForPort(4, mapped, From(com3))->source, DeviceSource::MappingFile);
        EXPECT_EQ(Device(3, mapped, empty), "/dev/serial/by-id/usb-a")
            << "an empty variable is unset";
    } else { // the system's own COMn, whatever the file says
        EXPECT_EQ(Device(4, mapped, com3), DefaultDevice(4));
        EXPECT_EQ(DeviceForPort(4, mapped, From(com3))->source, DeviceSource::Default);
        EXPECT_EQ(Device(3, mapped, empty), DefaultDevice(3)) << "an empty variable is unset";
    }
    EXPECT_EQ(Device(0, mapped, none), "none");
    EXPECT_EQ(Device(256, {{256, "/dev/x"}}, none), "none");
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
