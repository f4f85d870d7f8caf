#include "serial/board_list.h"

#include <gtest/gtest.h>

namespace thermavik::serial {
namespace {

constexpr int kHighest = 255;

std::vector<BoardPort> Numbers(std::initializer_list<int> numbers) {
    std::vector<BoardPort> ports;
    for (int n : numbers) {
        ports.push_back({n, {}});
    }
    return ports;
}

TEST(BoardList, ReadsNumbersRangesPathsAndAll) {
    const struct {
        const char* name;
        std::string text;
        bool all;
        std::vector<BoardPort> ports;
    } cases[] = {
        {"one number", "3", false, Numbers({3})},
        {"numbers and a range", "1,3,5-8", false, Numbers({1, 3, 5, 6, 7, 8})},
        {"a range of one", "9-9", false, Numbers({9})},
        {"the highest", "254-255", false, Numbers({254, 255})},
        {"paths",
         "/dev/ttyUSB0,/dev/serial/by-id/usb-FTDI_A1-if00",
         false,
         {{0, "/dev/ttyUSB0"}, {0, "/dev/serial/by-id/usb-FTDI_A1-if00"}}},
        {"a Windows device", "\\\\.\\COM12", false, {{0, "\\\\.\\COM12"}}},
        {"numbers and a path", "2,/dev/ttyACM0", false, {{2, {}}, {0, "/dev/ttyACM0"}}},
        {"all", "all", true, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseBoardList(c.text, kHighest);
        ASSERT_TRUE(std::holds_alternative<BoardList>(parsed))
            << c.name << ": " << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<BoardList>(parsed).all, c.all) << c.name;
        EXPECT_EQ(std::get<BoardList>(parsed).ports, c.ports) << c.name;
    }
}

TEST(BoardList, RefusesWhatNamesNoPortWithItsReason) {
    const std::string notAPort = " is neither a COM number from 1 to 255, a range of them (5-8) "
                                 "nor a device path";
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"nothing", "", "an empty item"},
        {"an empty item", "1,,2", "an empty item"},
        {"a trailing comma", "1,", "an empty item"},
        {"zero", "0", "\"0\"" + notAPort},
        {"beyond the highest", "256", "\"256\"" + notAPort},
        {"a range beyond", "250-300", "\"250-300\"" + notAPort},
        {"a word", "ttyUSB0", "\"ttyUSB0\"" + notAPort},
        {"a sign", "+3", "\"+3\"" + notAPort},
        {"a negative number", "-3", "\"-3\"" + notAPort},
        {"an open range", "5-", "\"5-\"" + notAPort},
        {"blanks", " 3", "\" 3\"" + notAPort},
        {"a backward range", "8-5", "\"8-5\" is a range that runs backwards"},
        {"a number twice", "3,1-4", "COM3 is named twice"},
        {"a path twice", "/dev/a,/dev/a", "/dev/a is named twice"},
        {"all beside ports", "all,3", "\"all\" stands alone"},
        {"a control character", "/dev/tty\nUSB0", "an item that is no device path nor COM number"},
        {"a path past any system's", "/" + std::string(2000, 'a'),
         "an item that is no device path nor COM number"},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseBoardList(c.text, kHighest);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.name;
        EXPECT_EQ(std::get<std::string>(parsed), c.error) << c.name;
    }
}

TEST(BoardList, APortsNameInFilesIsSafe) {
    const struct {
        int number;
        const char* device;
        const char* name;
    } cases[] = {
        {3, "", "COM3"},
        {0, "/dev/ttyUSB0", "dev_ttyUSB0"},
        {0, "/dev/serial/by-id/usb-FTDI_A1-if00", "dev_serial_by-id_usb-FTDI_A1-if00"},
        {0, "/dev/../etc/passwd", "dev____etc_passwd"},
        {0, "/..", "__"},
        {0, "/", "_"},
        {0, "\\\\.\\COM12", "__COM12"},
        {0, "/dev/tty\xc3\xa9", "dev_tty__"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFileName({c.number, c.device}), c.name) << c.device;
    }
}

TEST(BoardList, ADeviceNamedAsAComPortHasItsNumber) {
    const struct {
        const char* device;
        int number;
    } cases[] = {
        {"COM7", 7},  {"COM255", 255},    {"COM256", 0},    {"COM0", 0},
        {"COM07", 0}, {"COM", 0},         {"COM7a", 0},     {"com7", 0},
        {"COM-1", 0}, {"\\\\.\\COM7", 0}, {"/dev/COM7", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComNumberOf(c.device, 255), c.number) << c.device;
    }
}

} // namespace
} // namespace thermavik::serial
