#include "serial/port_selection.h"

#include "support/monitor_fixture.h"
#ifndef _WIN32
#include "support/planted_link.h"

#include <sys/stat.h>
#endif

namespace thermavik::serial {
namespace {

using testing::ReadBytes;

std::vector<std::string> OpenSequence(int n) {
    return {"CommPort=" + std::to_string(n),
            "Settings=57600,N,8,1",
            "RThreshold=60",
            "InputLen=60",
            "PortOpen=true",
            "InBufferCount=0"};
}

class PortSelectionTest : public testing::MonitorFixture {
protected:
    void pick(int portNumber) { window.comdk.userPicks(portNumber - 1); }
};

TEST_F(PortSelectionTest, APickIsSavedReadBackAndOpened) {
    startOn(5);
    pick(3);
    EXPECT_EQ(ReadBytes(comRs()), std::string("\x20\x33\x20\x0D\x0A"));
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_EQ(window.comdk.text(), "COM3");
    std::vector<std::string> expected{"PortOpen=false"};
    for (const auto& step : OpenSequence(3)) {
        expected.push_back(step);
    }
    EXPECT_EQ(port.log, expected);
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(desktop.boxes.empty());

    pick(16);
    EXPECT_EQ(ReadBytes(comRs()), std::string("\x20\x31\x36\x20\x0D\x0A"));
    EXPECT_EQ(port.commPort(), 16);
}

TEST_F(PortSelectionTest, PickingTheOpenPortReopensItAndDiscardsTheInput) {
    startOn(3);
    port.feed(std::vector<std::uint8_t>(20, 'x'));
    pick(3);
    EXPECT_EQ(port.log.front(), "PortOpen=false");
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.waiting(), 0u);
}

TEST_F(PortSelectionTest, ARefusedPortLeavesItClosedWithTheNewNumberSaved) {
    startOn(3);
    port.refusedPorts.insert(7);
    pick(7);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, "警告");
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(ReadBytes(comRs()), " 7 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM7");

    window.Timer1.tick();
    EXPECT_EQ(window.Label3.caption(), "通信中断，系统未联机！");

    pick(4);
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(desktop.boxes.size(), 1u);
    receive(At(25));
    window.Timer1.tick();
    EXPECT_EQ(window.Label3.caption(), " 已联机，温度正常！") << "no longer reported closed";
}

TEST_F(PortSelectionTest, AVanishedDeviceIsReportedAndALaterPickReopensIt) {
    startOn(3);
    receive(At(25));
    port.vanish();
    window.Timer1.tick();
    EXPECT_EQ(window.Label3.caption(), "通信中断，系统未联机！");
    EXPECT_EQ(window.LabSJ[0].caption(), "采集系统型号未知！");
    pick(3);
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(desktop.boxes.empty());
    receive(At(26));
    EXPECT_EQ(window.shiwenLabel3.caption(), "26.0000");
}

TEST_F(PortSelectionTest, AFolderThatTakesNoFileShowsTheBoxAndChangesNothing) {
    startOn(3);
    // The settings file's folder is a plain file: nothing can be created in it, even by root.
    testing::WriteBytes(dir.path() / "folder", "");
    m.settingsFile = dir.path() / "folder" / "ComRs";
    pick(9);
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(s.PortNumber, 3);
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_TRUE(port.portOpen());
    EXPECT_TRUE(port.log.empty());
}

TEST_F(PortSelectionTest, AnUnwritableFolderKeepsTheOldFile) {
    if (!testing::AccessRightsApply()) {
        GTEST_SKIP() << "root writes into any folder; the case above covers root";
    }
    startOn(3);
    {
        const testing::ReplaceBlocked blocked(comRs());
        pick(9);
    }
    EXPECT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(comRs()), " 3 \r\n");
    EXPECT_TRUE(port.portOpen());
}

TEST_F(PortSelectionTest, AComRsLinkIsWrittenThroughAndStaysALink) {
    // The setting kept elsewhere, in a folder shared by several working folders.
    std::filesystem::create_directory(dir.path() / "shared");
    testing::WriteBytes(dir.path() / "shared" / "ComRs", " 3 \r\n");
    std::error_code linkError;
    std::filesystem::create_symlink("shared/ComRs", comRs(), linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic links can be made here: " << linkError.message();
    }
    app.load();
    pick(7);
    EXPECT_TRUE(std::filesystem::is_symlink(comRs()));
    EXPECT_EQ(ReadBytes(dir.path() / "shared" / "ComRs"), " 7 \r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "shared"), {}), 1);
    EXPECT_EQ(port.commPort(), 7);
    EXPECT_TRUE(desktop.boxes.empty());
}

#ifndef _WIN32
// Another user of the group's folder that the monitor starts in has put ComRs there, a link
// to a notebook in this user's home.
TEST_F(PortSelectionTest, AComRsLinkAnotherUserPlantedIsNotWrittenThroughAndThatIsSaid) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const auto notebook = dir.path() / "home" / "notebook.txt";
    std::filesystem::create_directory(dir.path() / "home");
    testing::WriteBytes(notebook, " 3 \r\n");
    ASSERT_EQ(::chmod(notebook.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 02775), 0);
    ASSERT_TRUE(testing::PlantLink(notebook, comRs(), testing::kOtherUser));
    app.load();
    ::testing::internal::CaptureStderr();
    pick(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: cannot write " + comRs().string() +
                  ": it is a symbolic link another user made in a shared folder, which is never "
                  "followed\n");
    EXPECT_EQ(ReadBytes(notebook), " 3 \r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(comRs()));
    EXPECT_EQ(desktop.boxes.size(), 1u);
}
#endif

} // namespace
} // namespace thermavik::serial
