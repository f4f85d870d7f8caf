#include "core/port_setting.h"

#include "support/monitor_fixture.h"

namespace thermavik::core {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

class PortSettingTest : public testing::MonitorFixture {};

TEST_F(PortSettingTest, ReadsTheFileAsTheStartUpDoes) {
    const struct {
        const char* name;
        std::string content; // "<none>" for no file at all
        bool fails;
        int port;
    } cases[] = {
        {"as written for COM3", " 3 \r\n", false, 3},
        {"no file", "<none>", true, 0},
        {"empty", "", false, 0},
        {"the letters COM and a digit", "COM3\r\n", false, 0},
        {"minus 3", "-3\r\n", true, 0},
        {"3 and 5 on two lines", "3\r\n5\r\n", false, 5},
        {"3 and 5 with a comma", "3,5\r\n", false, 5},
        {"123: two characters count", "123\r\n", false, 12},
        {"1.5 reads as 1", "1.5\r\n", false, 1},
        {"20, unchecked here", " 20 \r\n", false, 20},
        {"no line end", "7", false, 7},
        {"blanks and a tab first", " \t 9\n", false, 9},
        {"a NUL byte", std::string("4\0", 2), false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(comRs());
        if (c.content != "<none>") {
            WriteBytes(comRs(), c.content);
        }
        s.PortNumber = 0;
        window.LabSJ[1].setCaption("before");
        window.comdk.setText("COM1");
        if (c.fails) {
            EXPECT_THROW(LoadPortSetting(m), std::exception);
            EXPECT_EQ(window.LabSJ[1].caption(), "before");
            EXPECT_EQ(window.comdk.text(), "COM1");
        } else {
            LoadPortSetting(m);
            const std::string text = "COM" + std::to_string(c.port);
            EXPECT_EQ(window.LabSJ[1].caption(), text);
            EXPECT_EQ(window.comdk.text(), text);
        }
        EXPECT_EQ(s.PortNumber, c.port);
    }
}

TEST_F(PortSettingTest, SettingTheListTextIsNotAPick) {
    int picks = 0;
    window.comdk.onClick = [&] { ++picks; };
    WriteBytes(comRs(), " 5 \r\n");
    LoadPortSetting(m);
    EXPECT_EQ(picks, 0);
}

TEST(PortSettingFile, WritesTheNumberAsPrintedAndReadsItBack) {
    EXPECT_EQ(FormatPortSetting(3), std::string("\x20\x33\x20\x0D\x0A"));
    EXPECT_EQ(FormatPortSetting(12), std::string("\x20\x31\x32\x20\x0D\x0A"));
    testing::TempDir dir;
    const auto path = dir.path() / "ComRs";
    for (int n = 0; n <= 99; ++n) {
        WriteSettingsFile(path, std::uint8_t(n));
        EXPECT_EQ(PortNumberOfField(LastField(ReadSettingsFile(path))), n);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(PortSettingFile, RefusesWhatNoWriterOfOursLeft) {
    testing::TempDir dir;
    const auto asDirectory = dir.path() / "ComRs";
    std::filesystem::create_directory(asDirectory);
    EXPECT_THROW(ReadSettingsFile(asDirectory), SettingsError);
    EXPECT_THROW(WriteSettingsFile(asDirectory, 3), SettingsError);

    const auto huge = dir.path() / "huge";
    WriteBytes(huge, std::string(3 * 1024 * 1024, '7'));
    EXPECT_THROW(ReadSettingsFile(huge), SettingsError);
}

TEST(PortSettingFile, AnUnwritableFolderLeavesTheOldFile) {
    if (!testing::AccessRightsApply()) {
        GTEST_SKIP() << "root writes into any folder";
    }
    testing::TempDir dir;
    const auto path = dir.path() / "ComRs";
    WriteSettingsFile(path, 4);
    {
        const testing::ReplaceBlocked blocked(path);
        EXPECT_THROW(WriteSettingsFile(path, 9), SettingsError);
    }
    EXPECT_EQ(ReadBytes(path), " 4 \r\n");
}

} // namespace
} // namespace thermavik::core
