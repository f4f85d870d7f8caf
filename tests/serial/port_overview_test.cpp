#include "serial/port_overview.h"

#include "support/fake_device_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace thermavik::serial {
namespace {

using testing::FtdiAdapter;

// Links of the test's own: the by-id name and ports.conf's link lead to /dev/ttyUSB0. The
// system's own name of COM1 is present too.
const DeviceProbe kProbe{
    [](const std::string& d) {
        return std::set<std::string>{"/dev/ttyS0", "/dev/pts/4", os::DefaultDevice(1)}.count(d) !=
               0;
    },
    [](const std::string& d) {
        const std::map<std::string, std::string> links{{FtdiAdapter().byId, "/dev/ttyUSB0"},
                                                       {"/home/u/board", "/dev/ttyUSB0"}};
        const auto it = links.find(d);
        return it == links.end() ? d : it->second;
    }};

TEST(PortTooltip, NamesTheDeviceWhereItComesFromAndWhatIsKnownOfIt) {
    const std::vector<SerialDevice> devices{FtdiAdapter(), {"/dev/ttyS0", "", "", "", ""}};
    struct Case {
        const char* name;
        int number;
        const char* device;
        DeviceSource source;
        std::string tooltip;
    };
    const auto mapped = DeviceSource::PortsFile;
    const auto byDefault = DeviceSource::Default;
    const std::string ftdi = FtdiAdapter().byId;
    const Case cases[] = {
        {"mapped by its stable name", 3, ftdi.c_str(), mapped,
         "COM3 opens " + ftdi +
             " (set in ports.conf)\npresent as /dev/ttyUSB0: FT232R USB UART, made by FTDI, "
             "serial number A50285BI"},
        {"through a link of one's own", 4, "/home/u/board", mapped,
         "COM4 opens /home/u/board (set in ports.conf)\npresent as /dev/ttyUSB0: FT232R USB "
         "UART, made by FTDI, serial number A50285BI"},
        {"the default, listed without particulars", 1, "/dev/ttyS0", byDefault,
         "COM1 opens /dev/ttyS0 (the default)\npresent"},
        {"the default, missing", 2, "/dev/ttyS1", byDefault,
         "COM2 opens /dev/ttyS1 (the default)\nnot present"},
        {"a variable, present but not listed", 5, "/dev/pts/4", DeviceSource::Environment,
         "COM5 opens /dev/pts/4 (set by THERMAVIK_COM5)\npresent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortDevice device{c.device, c.source};
        EXPECT_EQ(PortTooltip(ViewPort(c.number, device, devices, kProbe)), c.tooltip);
    }
}

// Windows' own COMn: what the system calls it (its device manager's name, from the catalog)
// and whether it is there, nothing about where the number comes from.
TEST(PortTooltip, SaysWhatTheSystemCallsItsOwnComPortAndWhetherItIsThere) {
    const std::vector<SerialDevice> devices{{"COM3", "", "USB-SERIAL CH340", "", ""},
                                            {"COM1", "", "", "", ""}};
    DeviceProbe probe = kProbe;
    probe.present = [](const std::string& d) { return d == "COM3" || d == "COM12"; };
    const struct {
        int number;
        std::string tooltip;
    } cases[] = {
        {3, "COM3: USB-SERIAL CH340 (present)"},
        {1, "COM1 (present)"},   // listed by the system, without a name
        {12, "COM12 (present)"}, // not listed, but it opens
        {4, "COM4 (not present)"},
    };
    for (const auto& c : cases) {
        const PortDevice device{"COM" + std::to_string(c.number), DeviceSource::Default};
        EXPECT_EQ(PortTooltip(ViewPort(c.number, device, devices, probe)), c.tooltip);
    }
    EXPECT_EQ(WithoutPortName("USB-SERIAL CH340 (COM3)", "COM3"), "USB-SERIAL CH340");
    EXPECT_EQ(WithoutPortName("Communications Port (COM1)", "COM3"), "Communications Port (COM1)");
    EXPECT_EQ(WithoutPortName(" (COM3)", "COM3"), " (COM3)");
}

TEST(ListPorts, OneLineADeviceThenOneLineAPort) {
    testing::FakeDeviceCatalog catalog;
    catalog.listed = {FtdiAdapter(), {"/dev/ttyS0", "", "", "", ""}};
    const std::map<int, std::string> variables{{2, "/dev/pts/4"}};
    PortsFile noFile({}, [](const std::string&) {});
    PortMap map(&noFile, variables);
    EXPECT_EQ(ListPorts(map, catalog, kProbe, 3),
              "device /dev/ttyUSB0  by-id " + FtdiAdapter().byId +
                  "  description \"FT232R USB UART\"  maker \"FTDI\"  serial \"A50285BI\"\n"
                  "device /dev/ttyS0  by-id -  description \"\"  maker \"\"  serial \"\"\n"
                  "COM1 = " +
                  os::DefaultDevice(1) +
                  "  (the default, present)\n"
                  "COM2 = /dev/pts/4  (set by THERMAVIK_COM2, present)\n"
                  "COM3 = " +
                  os::DefaultDevice(3) + "  (the default, not present)\n");
}

TEST(ListPorts, SaysWhoHoldsAPresentDeviceOrItsStaleLockAndEscapesWhatDevicesSay) {
    testing::FakeDeviceCatalog catalog;
    SerialDevice spoofed = FtdiAdapter();
    spoofed.description = "FT232R\x1b]0;PWNED\x07\x1b[2J";
    catalog.listed = {spoofed};
    const std::map<int, std::string> variables{
        {1, "/dev/ttyS0"}, {2, "/dev/pts/4"}, {3, FtdiAdapter().byId}, {4, "/dev/ttyS9"}};
    PortsFile noFile({}, [](const std::string&) {});
    PortMap map(&noFile, variables);
    DeviceProbe probe = kProbe;
    const std::map<std::string, std::string> locks{
        {"/dev/ttyS0", ""},
        {"/dev/pts/4", "held by 1234 (mini\x1b[2Jcom)"},
        {FtdiAdapter().byId, "stale lock /run/lock/LCK..ttyUSB0"},
        {"/dev/ttyS9", "held by 1 (init)"}};
    probe.lock = [&locks](const std::string& device) { return locks.at(device); };
    EXPECT_EQ(ListPorts(map, catalog, probe, 4),
              "device /dev/ttyUSB0  by-id " + FtdiAdapter().byId +
                  "  description \"FT232R\\x1b]0;PWNED\\x07\\x1b[2J\"  maker \"FTDI\"  serial "
                  "\"A50285BI\"\n"
                  "COM1 = /dev/ttyS0  (set by THERMAVIK_COM1, present)\n"
                  "COM2 = /dev/pts/4  (set by THERMAVIK_COM2, present, held by 1234 "
                  "(mini\\x1b[2Jcom))\n"
                  "COM3 = " +
                  FtdiAdapter().byId +
                  "  (set by THERMAVIK_COM3, present, stale lock /run/lock/LCK..ttyUSB0)\n"
                  "COM4 = /dev/ttyS9  (set by THERMAVIK_COM4, not present)\n");
}

TEST(ListPorts, SaysWhenAPresentDeviceCannotBeOpenedByThisUser) {
    testing::FakeDeviceCatalog catalog;
    catalog.listed = {FtdiAdapter()};
    const std::map<int, std::string> variables{{2, "/dev/pts/4"}, {3, FtdiAdapter().byId}};
    PortsFile noFile({}, [](const std::string&) {});
    PortMap map(&noFile, variables);
    DeviceProbe probe = kProbe;
    std::vector<std::string> asked;
    probe.denial = [&asked](const std::string& device) {
        asked.push_back(device);
        return device == "/dev/pts/4" ? std::string()
                                      : "not readable by you: add yourself to the group dialout";
    };
    const std::string text = ListPorts(map, catalog, probe, 4);
    EXPECT_NE(text.find("\nCOM2 = /dev/pts/4  (set by THERMAVIK_COM2, present)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCOM3 = " + FtdiAdapter().byId +
                        "  (set by THERMAVIK_COM3, present, not readable by you: add yourself "
                        "to the group dialout)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nCOM4 = " + os::DefaultDevice(4) + "  (the default, not present)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(asked.begin(), asked.end(), os::DefaultDevice(4)), 0)
        << "a missing device is not asked about";

    const PortView view =
        ViewPort(3, {FtdiAdapter().byId, DeviceSource::Environment}, catalog.listed, probe);
    EXPECT_EQ(PortTooltip(view).substr(PortTooltip(view).rfind('\n') + 1),
              "not readable by you: add yourself to the group dialout");
}

TEST(PortMenu, OffersTheDevicesByStableNameAndDescriptionAndMarksTheMappedOne) {
    const std::vector<SerialDevice> devices{FtdiAdapter(), {"/dev/ttyS0", "", "", "", ""}};
    const PortMenuModel menu = MakePortMenu(3, "/home/u/board", devices, kProbe.nodeOf);
    EXPECT_EQ(menu.useTitle, "Use a device for COM3\u2026");
    EXPECT_TRUE(menu.mapped);
    ASSERT_EQ(menu.choices.size(), 2u);
    EXPECT_EQ(menu.choices[0].label, FtdiAdapter().byId + "  (FT232R USB UART)");
    EXPECT_EQ(menu.choices[0].device, FtdiAdapter().byId);
    EXPECT_TRUE(menu.choices[0].current) << "the link leads to it";
    EXPECT_EQ(menu.choices[1].label, "/dev/ttyS0");
    EXPECT_FALSE(menu.choices[1].current);

    const PortMenuModel unmapped = MakePortMenu(7, "", devices, kProbe.nodeOf);
    EXPECT_FALSE(unmapped.mapped);
    EXPECT_FALSE(unmapped.choices[0].current || unmapped.choices[1].current);
}

TEST(ShownPortNumber, OnlyTheRowsOfTheList) {
    EXPECT_EQ(ShownPortNumber("COM3", 16), 3);
    EXPECT_EQ(ShownPortNumber("COM16", 16), 16);
    EXPECT_EQ(ShownPortNumber("COM0", 16), 0);
    EXPECT_EQ(ShownPortNumber("COM20", 16), 0);
    EXPECT_EQ(ShownPortNumber("COM", 16), 0);
    EXPECT_EQ(ShownPortNumber("COM3x", 16), 0);
    EXPECT_EQ(ShownPortNumber("", 16), 0);
}

} // namespace
} // namespace thermavik::serial
