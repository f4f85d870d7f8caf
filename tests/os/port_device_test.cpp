#include "os/port_device.h"
#include "support/monitor_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <stdlib.h>
#include <unistd.h>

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

TEST(DeviceForPort, TheVariableThenTheMappingFileThenTheDefault) {
    const Env none;
    EXPECT_EQ(Device(1, {}, none), "/dev/ttyS0");
    EXPECT_EQ(Device(20, {}, none), "/dev/ttyS19");
    const Env com3{{"THERMAVIK_COM3", "/dev/ttyUSB0"}};
    EXPECT_EQ(Device(3, {}, com3), "/dev/ttyUSB0");
    EXPECT_EQ(Device(4, {}, com3), "/dev/ttyS3");
    const std::map<int, std::string> mapped{{3, "/dev/serial/by-id/usb-a"}, {4, "/dev/ttyACM0"}};
    EXPECT_EQ(Device(3, mapped, com3), "/dev/ttyUSB0") << "the variable comes first";
    EXPECT_EQ(Device(4, mapped, com3), "/dev/ttyACM0");
    EXPECT_EQ(DeviceForPort(4, mapped, From(com3))->source, DeviceSource::MappingFile);
    EXPECT_EQ(DeviceForPort(3, mapped, From(com3))->source, DeviceSource::Environment);
    EXPECT_EQ(DeviceForPort(5, mapped, From(com3))->source, DeviceSource::Default);
    const Env empty{{"THERMAVIK_COM3", ""}};
    EXPECT_EQ(Device(3, mapped, empty), "/dev/serial/by-id/usb-a") << "an empty variable is unset";
    EXPECT_EQ(Device(0, mapped, none), "none");
    EXPECT_EQ(Device(256, {{256, "/dev/x"}}, none), "none");
    EXPECT_EQ(Device(255, {}, none), "/dev/ttyS254");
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

} // namespace
} // namespace thermavik::os
