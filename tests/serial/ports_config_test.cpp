#include "serial/ports_config.h"

#include "os/port_device.h"
#include "serial/port_map.h"

#include "support/monitor_fixture.h"

#include <gtest/gtest.h>

namespace thermavik::serial {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(PortsConfig, ReadsDevicesAndReconnect) {
    const ParsedPortsConfig parsed =
        ParsePortsConfig("# my adapters\n"
                         "\n"
                         "COM3 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\r\n"
                         "  com12=/dev/ttyACM0  \n"
                         "reconnect = yes\n",
                         "ports.conf");
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.config.devices,
              (std::map<int, std::string>{
                  {3, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"},
                  {12, "/dev/ttyACM0"}}));
    EXPECT_TRUE(parsed.config.reconnect);
    EXPECT_FALSE(ParsePortsConfig("reconnect = no\n", "f").config.reconnect);
    EXPECT_FALSE(ParsePortsConfig("", "f").config.reconnect);
}

TEST(PortsConfig, EachBadLineIsNamedAndIgnored) {
    struct Case {
        const char* name;
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"no equals sign", "COM3 /dev/ttyUSB0",
         "no \"=\"; a line reads \"COMn = DEVICE\" or \"reconnect = yes\""},
        {"unknown key", "COMX = /dev/ttyUSB0",
         "unknown setting \"COMX\" (COM1 to COM255, or reconnect)"},
        {"port zero", "COM0 = /dev/ttyUSB0",
         "unknown setting \"COM0\" (COM1 to COM255, or reconnect)"},
        {"port too high", "COM256 = /dev/ttyUSB0",
         "unknown setting \"COM256\" (COM1 to COM255, or reconnect)"},
        {"no device", "COM4 =", "COM4 names no device"},
        {"bad reconnect", "reconnect = maybe", "reconnect takes yes or no, not \"maybe\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedPortsConfig parsed =
            ParsePortsConfig(std::string("COM1 = /dev/a\n") + c.line + "\nCOM2 = /dev/b\n",
                             "/home/u/.config/thermavik/ports.conf");
        ASSERT_EQ(parsed.problems.size(), 1u);
        EXPECT_EQ(parsed.problems[0], std::string("/home/u/.config/thermavik/ports.conf line 2: ") +
                                          c.problem + "; the line is ignored");
        EXPECT_EQ(parsed.config.devices,
                  (std::map<int, std::string>{{1, "/dev/a"}, {2, "/dev/b"}}));
        EXPECT_FALSE(parsed.config.reconnect);
    }
}

TEST(PortsConfig, ALaterLineForTheSamePortCountsAndIsPointedOut) {
    const ParsedPortsConfig parsed = ParsePortsConfig("COM3 = /dev/a\nCOM3 = /dev/b\n", "f");
    EXPECT_EQ(parsed.config.devices.at(3), "/dev/b");
    EXPECT_EQ(parsed.problems,
              std::vector<std::string>{"f line 2: COM3 is given again; this line counts"});
}

TEST(PortsConfig, SettingAPortKeepsEveryOtherLine) {
    const std::string content =
        "# mine\nCOM3 = /dev/old\nbad line\nreconnect = yes\nCOM3 = /dev/x\n";
    EXPECT_EQ(WithPortDevice(content, 3, "/dev/new"),
              "# mine\nCOM3 = /dev/new\nbad line\nreconnect = yes\n");
    EXPECT_EQ(WithPortDevice(content, 5, "/dev/five"), content + "COM5 = /dev/five\n");
    EXPECT_EQ(WithPortDevice(content, 3, ""), "# mine\nbad line\nreconnect = yes\n");
    const std::string fresh = WithPortDevice("", 2, "/dev/ttyACM0");
    EXPECT_EQ(ParsePortsConfig(fresh, "f").config.devices.at(2), "/dev/ttyACM0");
    EXPECT_TRUE(ParsePortsConfig(fresh, "f").problems.empty());
}

TEST(PortsConfig, ReadsWhatOtherEditorsWriteAsMeant) {
    const ParsedPortsConfig parsed =
        ParsePortsConfig("\xEF\xBB\xBF"
                         "COM2 = /dev/ttyUSB9  # spare\r\n"
                         "COM3=/dev/odd#name\r\n"
                         "\t# indented comment\r\n"
                         "COM4 = /dev/ttyACM1\t# tab before the comment\r\n"
                         "reconnect = yes # always\r\n",
                         "f");
    EXPECT_TRUE(parsed.problems.empty()) << ::testing::PrintToString(parsed.problems);
    EXPECT_EQ(parsed.config.devices,
              (std::map<int, std::string>{
                  {2, "/dev/ttyUSB9"}, {3, "/dev/odd#name"}, {4, "/dev/ttyACM1"}}));
    EXPECT_TRUE(parsed.config.reconnect);
    EXPECT_EQ(ParsePortsConfig("COM5 = # nothing but a comment\n", "f").problems,
              std::vector<std::string>{"f line 1: COM5 names no device; the line is ignored"});
}

TEST(PortsConfig, SettingAPortKeepsTheMarkTheLineEndsAndTheLinesComment) {
    const std::string content = "\xEF\xBB\xBF# mine\r\nCOM3 = /dev/old  # spare\r\n";
    EXPECT_EQ(WithPortDevice(content, 3, "/dev/new"),
              "\xEF\xBB\xBF# mine\r\nCOM3 = /dev/new  # spare\r\n");
    EXPECT_EQ(WithPortDevice(content, 4, "/dev/four"), content + "COM4 = /dev/four\r\n");
    EXPECT_EQ(WithPortDevice(content, 3, ""), "\xEF\xBB\xBF# mine\r\n");
    EXPECT_EQ(ParsePortsConfig(WithPortDevice(content, 4, "/dev/four"), "f").config.devices,
              (std::map<int, std::string>{{3, "/dev/old"}, {4, "/dev/four"}}));
}

TEST(PortsConfig, PortsBeyondTheListAreSaidInOneLineAndCountAllTheSame) {
    const ParsedPortsConfig parsed =
        ParsePortsConfig("COM16 = /dev/a\nCOM17 = /dev/b\nCOM200 = /dev/c\n", "f");
    EXPECT_EQ(parsed.config.devices,
              (std::map<int, std::string>{{16, "/dev/a"}, {17, "/dev/b"}, {200, "/dev/c"}}));
    EXPECT_EQ(parsed.problems, std::vector<std::string>{
                                   "f: the port list stops at COM16, so COM17, COM200 cannot be "
                                   "picked in it; --com N still opens them"});
    EXPECT_TRUE(ParsePortsConfig("COM16 = /dev/a\n", "f").problems.empty());
}

class PortsConfigFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path path = dir.path() / "config" / "thermavik" / "ports.conf";
    std::vector<std::string> reported;
    PortsFile file{path, [this](const std::string& line) { reported.push_back(line); }};
};

TEST_F(PortsConfigFileTest, AMissingFileIsNoMappingAndNoComplaint) {
    EXPECT_TRUE(file.load().devices.empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(PortsConfigFileTest, WritesTheMappingAndReadsItBack) {
    ASSERT_EQ(file.setDevice(3, "/dev/serial/by-id/usb-x"), "");
    EXPECT_EQ(file.config().devices.at(3), "/dev/serial/by-id/usb-x");
    PortsFile again(path, [](const std::string&) {});
    EXPECT_EQ(again.load().devices.at(3), "/dev/serial/by-id/usb-x") << "it holds across runs";
    ASSERT_EQ(file.setDevice(3, ""), "");
    EXPECT_TRUE(file.config().devices.empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(PortsConfigFileTest, AFaultInTheFileIsSaidOnceAndTheRestCounts) {
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, "COM3 = /dev/a\nCOM3: /dev/b\n");
    EXPECT_EQ(file.load().devices.at(3), "/dev/a");
    EXPECT_EQ(file.load().devices.at(3), "/dev/a");
    EXPECT_EQ(reported, std::vector<std::string>{path.string() +
                                                 " line 2: no \"=\"; a line reads \"COMn = "
                                                 "DEVICE\" or \"reconnect = yes\"; the line is "
                                                 "ignored"})
        << "once, not at every load";
    WriteBytes(path, "COM3 = /dev/a\nCOM4 = \n");
    file.load();
    EXPECT_EQ(reported.size(), 2u) << "a new fault is said again";
}

TEST_F(PortsConfigFileTest, APortBeyondTheListIsSaidOnceAndOpensByNumber) {
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path, "COM20 = /dev/ttyUSB9\n");
    EXPECT_EQ(file.load().devices.at(20), "/dev/ttyUSB9");
    file.load();
    EXPECT_EQ(reported, std::vector<std::string>{path.string() +
                                                 ": the port list stops at COM16, so COM20 "
                                                 "cannot be picked in it; --com N still opens "
                                                 "them"});
    const std::map<int, std::string> noVariables;
    PortMap map(&file, noVariables);
    if (os::PortsFileSupported()) {
        EXPECT_EQ(map.deviceFor(20)->device, "/dev/ttyUSB9") << "what --com 20 opens";
    }
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(PortsConfigFileTest, AFileThatCannotBeReadIsIgnored) {
    std::filesystem::create_directories(path); // a folder where the file should be
    EXPECT_TRUE(file.load().devices.empty());
    file.load();
    EXPECT_EQ(reported, std::vector<std::string>{"cannot read " + path.string() +
                                                 ": not a regular file; the monitor goes on "
                                                 "without it"});
    EXPECT_EQ(file.setDevice(3, "/dev/a"), "cannot read " + path.string() + ": not a regular file");
}

TEST_F(PortsConfigFileTest, AFailedWriteSaysWhyAndKeepsTheFile) {
    if (!testing::AccessRightsApply()) {
        GTEST_SKIP() << "root writes into any folder";
    }
    ASSERT_EQ(file.setDevice(4, "/dev/b"), "");
    {
        const testing::ReplaceBlocked blocked(path);
        const std::string failure = file.setDevice(3, "/dev/a");
#ifdef _WIN32 // the system's own words for a file another program holds
        EXPECT_EQ(failure.rfind("cannot write " + path.string() + ": ", 0), 0u) << failure;
#else
        EXPECT_EQ(failure, "cannot write " + path.string() + ": Permission denied");
#endif
    }
    PortsFile again(path, [](const std::string&) {});
    EXPECT_EQ(again.load().devices, (std::map<int, std::string>{{4, "/dev/b"}}));
}

TEST(PortsConfigFileWithoutAPath, ReadsNothingAndSaysWhyItCannotWrite) {
    PortsFile file({}, [](const std::string&) {});
    EXPECT_TRUE(file.load().devices.empty());
    EXPECT_NE(file.setDevice(3, "/dev/a"), "");
}

} // namespace
} // namespace thermavik::serial
