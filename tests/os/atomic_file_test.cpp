#include "os/atomic_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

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

TEST(FileReplacer, ReplacesAgainAndAgainAndLeavesOnlyTheFileAtTheEnd) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    {
        FileReplacer file(path);
        // Longer and shorter contents in turn: a reused file is cut to the new length.
        for (const std::size_t length : {5000, 20, 7000, 7000, 1, 0, 300}) {
            const std::string content(length, char('a' + length % 26));
            ASSERT_FALSE(file.replace(content)) << length;
            EXPECT_EQ(ReadBytes(path), content) << length;
            EXPECT_LE(FilesIn(dir.path()), 2u); // the file and its spare
        }
    }
    EXPECT_EQ(FilesIn(dir.path()), 1u);
    EXPECT_EQ(ReadBytes(path), std::string(300, 'o'));
}

TEST(FileReplacer, WritesContentGivenInPiecesAsTheirJoinedText) {
    const std::string big(70000, 'x'), bigger(100000, 'z');
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(std::string(std::size_t(i), char('a' + i)));
    }
    const struct {
        const char* what;
        std::vector<std::string_view> pieces;
    } cases[] = {
        {"three", {"{", "\"a\":1", "}\n"}},
        {"empty ones among them", {"", "ab", "", "", "c", ""}},
        {"large ones", {big, "yyyyy", bigger}},
        {"shorter again", {"{}"}},
        {"more than one call takes", {many.begin(), many.end()}},
        {"none", {}},
    };
    TempDir dir;
    const auto path = dir.path() / "state.json";
    const auto plainPath = dir.path() / "plain.json";
    FileReplacer file(path);
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string_view piece : c.pieces) {
            joined += piece;
        }
        ASSERT_FALSE(file.replace(c.pieces)) << c.what;
        EXPECT_EQ(ReadBytes(path), joined) << c.what;
        ASSERT_FALSE(ReplaceFile(plainPath, c.pieces, false)) << c.what;
        EXPECT_EQ(ReadBytes(plainPath), joined) << c.what;
    }
}

TEST(FileReplacer, AReaderThatHoldsTheFileOpenKeepsWhatItOpened) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows replaces no file that a reader holds open; the next write tries again";
#endif
    TempDir dir;
    const auto path = dir.path() / "state.json";
    FileReplacer file(path);
    ASSERT_FALSE(file.replace("first"));
    ASSERT_FALSE(file.replace("second"));
    std::ifstream reader(path, std::ios::binary); // opened, not read yet
    for (const char* content : {"third", "fourth", "fifth", "sixth"}) {
        ASSERT_FALSE(file.replace(content));
        EXPECT_EQ(ReadBytes(path), content);
    }
    const std::string read{std::istreambuf_iterator<char>(reader), {}};
    EXPECT_EQ(read, "second");
}

TEST(FileReplacer, WhatOthersWroteIntoTheFileNeverShowsThroughALaterContent) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    FileReplacer file(path);
    ASSERT_FALSE(file.replace("{\"a\":1}"));
    ASSERT_FALSE(file.replace("{\"b\":2}"));
    std::ofstream(path, std::ios::app) << std::string(100, ' ') << "appended"; // a hand edit
    for (const char* content : {"{\"c\":3}", "{\"d\":4}", "{\"e\":5}"}) {
        ASSERT_FALSE(file.replace(content));
        EXPECT_EQ(ReadBytes(path), content);
    }
}

TEST(FileReplacer, WritesThroughALinkWithTheSpareBesideTheTarget) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    const auto target = dir.path() / "real" / "state.json";
    const auto link = dir.path() / "state.json";
    std::error_code linkError;
    std::filesystem::create_symlink("real/state.json", link, linkError);
    if (linkError) {
        GTEST_SKIP() << "no symbolic links can be made here: " << linkError.message();
    }
    {
        FileReplacer file(link);
        for (const char* content : {"{}", "[]", "{\"a\":1}"}) {
            ASSERT_FALSE(file.replace(content));
            EXPECT_EQ(ReadBytes(target), content);
            EXPECT_TRUE(std::filesystem::is_symlink(link));
        }
        EXPECT_EQ(FilesIn(dir.path()), 2u); // the link and the folder
    }
    EXPECT_EQ(FilesIn(dir.path() / "real"), 1u);
}

TEST(FileReplacer, SaysWhyItFailedLeavesNothingBehindAndWorksOnceTheCauseIsGone) {
    TempDir dir;
    const auto missing = dir.path() / "missing";
    FileReplacer inMissing(missing / "state.json");
    EXPECT_EQ(inMissing.replace("{}"), std::errc::no_such_file_or_directory);
    std::filesystem::create_directory(missing);
    EXPECT_FALSE(inMissing.replace("{}"));
    EXPECT_EQ(ReadBytes(missing / "state.json"), "{}");

    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    FileReplacer onFolder(folder);
    for (int n = 0; n < 2; ++n) {
#ifdef _WIN32 // the system calls it a refused access
        EXPECT_TRUE(onFolder.replace("{}"));
#else
        EXPECT_EQ(onFolder.replace("{}"), std::errc::is_a_directory);
#endif
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(FilesIn(dir.path()), 2u);
}

TEST(FileReplacer, KeepsTheModeOfTheFileItReplaces) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no mode bits";
#endif
    TempDir dir;
    const auto path = dir.path() / "state.json";
    WriteBytes(path, "x");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    FileReplacer file(path);
    for (const char* content : {"y", "z", "w"}) {
        ASSERT_FALSE(file.replace(content));
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    }
}

} // namespace
} // namespace thermavik::os
