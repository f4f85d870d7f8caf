#include "serial/port_map.h"

#include "os/port_device.h"

#include <gtest/gtest.h>

#include <map>

namespace thermavik::serial {
namespace {

using Variables = std::map<int, std::string>;

std::string Device(int number, const std::map<int, std::string>& mapped, const Variables& env) {
    const auto device = DeviceForPort(number, mapped, env);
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
        EXPECT_EQ(os::DefaultDevice(c.number), c.device) << "COM" << c.number;
        EXPECT_EQ(Device(c.number, {}, {}), c.device) << "COM" << c.number;
    }
}

TEST(DeviceForPort, TheVariableThenThePortsFileThenTheDefault) {
    const Variables none;
    const Variables com3{{3, "/dev/ttyUSB0"}};
    EXPECT_EQ(Device(3, {}, com3), "/dev/ttyUSB0");
    EXPECT_EQ(Device(4, {}, com3), os::DefaultDevice(4));
    const std::map<int, std::string> mapped{{3, "/dev/serial/by-id/usb-a"}, {4, "/dev/ttyACM0"}};
    EXPECT_EQ(Device(3, mapped, com3), "/dev/ttyUSB0") << "the variable comes first";
    EXPECT_EQ(DeviceForPort(3, mapped, com3)->source, DeviceSource::Environment);
    EXPECT_EQ(DeviceForPort(5, mapped, com3)->source, DeviceSource::Default);
    const Variables empty{{3, ""}};
    if (os::PortsFileSupported()) {
        EXPECT_EQ(Device(4, mapped, com3), "/dev/ttyACM0");
        EXPECT_EQ(DeviceForPort(4, mapped, com3)->source, DeviceSource::PortsFile);
        EXPECT_EQ(Device(3, mapped, empty), "/dev/serial/by-id/usb-a")
            << "an empty variable is unset";
    } else { // the system's own COMn, whatever the file says
        EXPECT_EQ(Device(4, mapped, com3), os::DefaultDevice(4));
        EXPECT_EQ(DeviceForPort(4, mapped, com3)->source, DeviceSource::Default);
        EXPECT_EQ(Device(3, mapped, empty), os::DefaultDevice(3)) << "an empty variable is unset";
    }
    EXPECT_EQ(Device(0, mapped, none), "none");
    EXPECT_EQ(Device(256, {{256, "/dev/x"}}, none), "none");
}

} // namespace
} // namespace thermavik::serial
