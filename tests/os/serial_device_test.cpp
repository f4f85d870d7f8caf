#include "os/serial_device.h"

#include <gtest/gtest.h>

#include <string>

namespace thermavik::os {
namespace {

const char* NoVariables(const char*) {
    return nullptr;
}

const char* Com3IsAnAdapter(const char* name) {
    const std::string variable = name;
    if (variable == "THERMAVIK_COM3") {
        return "/dev/ttyUSB0";
    }
    return variable == "THERMAVIK_COM4" ? "" : nullptr; // set but empty: not an override
}

struct Case {
    int number;
    const char* (*getenv)(const char*);
    std::optional<std::string> device;
};

#ifdef _WIN32
const Case kCases[] = {
    {1, NoVariables, "COM1"},
    {9, NoVariables, "COM9"},
    {10, NoVariables, "COM10"},
    {255, NoVariables, "COM255"},
    {3, Com3IsAnAdapter, "/dev/ttyUSB0"},
    {4, Com3IsAnAdapter, "COM4"},
    {0, NoVariables, {}},
    {256, NoVariables, {}},
    {-1, Com3IsAnAdapter, {}},
};
#else
const Case kCases[] = {
    {1, NoVariables, "/dev/ttyS0"},
    {20, NoVariables, "/dev/ttyS19"},
    {255, NoVariables, "/dev/ttyS254"},
    {3, Com3IsAnAdapter, "/dev/ttyUSB0"},
    {4, Com3IsAnAdapter, "/dev/ttyS3"},
    {0, NoVariables, {}},
    {256, NoVariables, {}},
    {-1, Com3IsAnAdapter, {}},
};
#endif

TEST(SerialDeviceFor, MapsComNumbersToThisSystemsDevices) {
    for (const Case& c : kCases) {
        EXPECT_EQ(SerialDeviceFor(c.number, c.getenv), c.device) << "COM" << c.number;
    }
}

} // namespace
} // namespace thermavik::os
