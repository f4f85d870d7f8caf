#include "app/state_file.h"
#include "support/monitor_fixture.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace thermavik::app {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

class StateFileTest : public testing::MonitorFixture {};

TEST_F(StateFileTest, SaysEachFailureOnceKeepsTryingAndSaysWhenItWorksAgain) {
    startOn(3);
    const auto folder = dir.path() / "kiosk";
    const auto path = folder / "state.json";
    StateFile file(path);
    ::testing::internal::CaptureStderr();
    for (int n = 0; n < 3; ++n) { // the folder is missing
        receive(At(25, n));
        file.write(app);
    }
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(path); // a folder where the file goes
    for (int n = 0; n < 3; ++n) {
        receive(At(26, n));
        file.write(app);
    }
    std::filesystem::remove(path);
    file.write(app); // the same state as the last try: written all the same
    file.write(app);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string prefix = "thermavik: cannot write the state file \"" + path.string() + "\": ";
    const std::string again =
        "thermavik: the state file \"" + path.string() + "\" is written again\n";
#ifdef _WIN32 // the system's own words for the two causes
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_TRUE(said.starts_with(prefix)) << said;
    EXPECT_TRUE(said.ends_with(again)) << said;
#else
    EXPECT_EQ(said, prefix + "No such file or directory\n" + prefix + "Is a directory\n" + again);
#endif
    EXPECT_EQ(ReadBytes(path), StateJson(app));
}

#ifndef _WIN32 // folders have no write permission bits there
TEST_F(StateFileTest, AFolderWithoutWritePermissionIsSaidOnceAndTheFileFollowsOnceItIsBack) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    startOn(3);
    const auto path = dir.path() / "state.json";
    StateFile file(path);
    file.write(app);
    ::chmod(dir.path().c_str(), 0500);
    ::testing::internal::CaptureStderr();
    for (int n = 0; n < 3; ++n) {
        receive(At(25, n));
        file.write(app);
    }
    ::chmod(dir.path().c_str(), 0700);
    file.write(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: cannot write the state file \"" + path.string() +
                  "\": Permission denied\n"
                  "thermavik: the state file \"" +
                  path.string() + "\" is written again\n");
    EXPECT_EQ(ReadBytes(path), StateJson(app));
}
#endif

TEST_F(StateFileTest, ALinkPlantedAtThePathIsNeverWrittenThroughAndThatIsSaidOnce) {
    startOn(3);
    const auto victim = dir.path() / "victim";
    WriteBytes(victim, "precious");
    const auto path = dir.path() / "state.json";
    std::error_code linkError;
    std::filesystem::create_symlink(victim, path, linkError);
    std::filesystem::create_symlink(victim, dir.path() / "state.json.spare", linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic links can be made here: " << linkError.message();
    }
    StateFile file(path);
    ::testing::internal::CaptureStderr();
    for (int n = 0; n < 5; ++n) {
        receive(At(25, n));
        file.write(app);
    }
    std::filesystem::remove(path); // the link goes: the file is written
    file.write(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: cannot write the state file \"" + path.string() +
                  "\": it is a symbolic link, which is never followed; name the file itself\n"
                  "thermavik: the state file \"" +
                  path.string() + "\" is written again\n");
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(ReadBytes(path), StateJson(app));
}

TEST_F(StateFileTest, ASecondMonitorOnTheSameFileIsSaidOnceNotAtEveryWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows writes keep no lock";
#endif
    startOn(3);
    const auto path = dir.path() / "state.json";
    auto first = std::make_unique<StateFile>(path);
    StateFile second(path);
    ::testing::internal::CaptureStderr();
    for (int n = 0; n < 10; ++n) {
        receive(At(25, n));
        first->write(app);
        second.write(app);
    }
    EXPECT_EQ(ReadBytes(path), StateJson(app)) << "the first writes on";
    first.reset();
    receive(At(26, 1));
    second.write(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: cannot write the state file \"" + path.string() +
                  "\": another monitor is writing it\n"
                  "thermavik: the state file \"" +
                  path.string() + "\" is written again\n");
    EXPECT_EQ(ReadBytes(path), StateJson(app));
}

TEST_F(StateFileTest, WritesWhatChangedAndSkipsTheSameBytes) {
    startOn(3);
    const auto path = dir.path() / "state.json";
    StateFile file(path);
    file.write(app);
    EXPECT_EQ(ReadBytes(path), StateJson(app));

    WriteBytes(path, "left alone");
    file.write(app); // nothing changed since the last write
    EXPECT_EQ(ReadBytes(path), "left alone");

    receive(At(27, 4));
    file.write(app);
    EXPECT_EQ(ReadBytes(path), StateJson(app));
    EXPECT_NE(ReadBytes(path).find("\"CurTempText\":\"27.2500\""), std::string::npos);
}

} // namespace
} // namespace thermavik::app
