#include "os/atomic_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace thermavik::os {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::size_t FilesIn(const std::filesystem::path& dir) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReplaceFile, ReplacesTheWholeContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    ASSERT_FALSE(ReplaceFile(path, std::string(5000, 'a'), false));
    ASSERT_FALSE(ReplaceFile(path, "{}", true));
    EXPECT_EQ(ReadBytes(path), "{}");
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(ReplaceFile, SaysWhyItFailedAndLeavesNothingBehind) {
    TempDir dir;
    const std::error_code missing = ReplaceFile(dir.path() / "missing" / "state.json", "{}", false);
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);

    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(ReplaceFile(folder, "{}", false));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(ReplaceFile, WritesThroughALinkAndKeepsIt) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const auto target = dir.path() / "real" / "ComRs";
    WriteBytes(target, " 3 \r\n");
    const auto link = dir.path() / "ComRs";
    std::error_code linkError;
    std::filesystem::create_symlink("real/ComRs", link, linkError); // relative, as users make them
    if (linkError) {
        GTEST_SKIP() << "no symbolic links can be made here: " << linkError.message();
    }
    const auto second = dir.path() / "second";
    std::filesystem::create_symlink(link, second); // a chain of two

    ASSERT_FALSE(ReplaceFile(second, " 7 \r\n", true));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(second));
    EXPECT_EQ(ReadBytes(target), " 7 \r\n");
    EXPECT_EQ(FollowLinks(second), dir.path() / "real/ComRs");
    EXPECT_EQ(FilesIn(dir.path() / "real"), 1u);
}

TEST(ReplaceFile, KeepsTheModeOfTheFileItReplaces) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no mode bits";
#endif
    TempDir dir;
    const auto path = dir.path() / "ComRs";
    WriteBytes(path, "x");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_FALSE(ReplaceFile(path, "y", false));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

} // namespace
} // namespace thermavik::os
