#include "app/settings_location.h"

#include "support/files.h"

#include <gtest/gtest.h>

namespace thermavik::app {
namespace {

TEST(SettingsFile, IsInTheWorkingFolderWithoutASettingsFolder) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SettingsFile(""), std::filesystem::path("ComRs"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SettingsFile, MakesTheSettingsFolderWithItsParentsWhenMissing) {
    testing::TempDir dir;
    const auto folder = dir.path() / "share" / "thermavik";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SettingsFile(folder.string()), folder / "ComRs");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Made once, then found.
    EXPECT_EQ(SettingsFile(folder.string()), folder / "ComRs");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SettingsFile, SaysWhenTheFolderCannotBeMadeAndGoesOn) {
    testing::TempDir dir;
    const auto file = dir.path() / "taken";
    testing::WriteBytes(file, "x");
    const struct {
        const char* name;
        std::filesystem::path folder;
    } cases[] = {
        {"a file stands there", file},
        {"a file stands in the way", file / "thermavik"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SettingsFile(c.folder.string()), c.folder / "ComRs");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(
            said.rfind("thermavik: cannot make the settings folder " + c.folder.string() + ": ", 0),
            0u)
            << said;
        EXPECT_EQ(testing::ReadBytes(file), "x");
    }
}

} // namespace
} // namespace thermavik::app
