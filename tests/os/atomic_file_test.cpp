#include "os/atomic_file.h"
#include "support/files.h"
#ifndef _WIN32
#include "support/planted_link.h"
#endif

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <map>
#include <memory>
#include <set>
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

// Whether a symbolic link can be made here; false after a skip.
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code linkError;
    std::filesystem::create_symlink(target, link, linkError);
    return !linkError;
}

TEST(FileReplacer, ALinkPlantedAtTheFileIsRefusedAndWhatItLeadsToIsUntouched) {
    TempDir dir;
    const auto victim = dir.path() / "victim";
    WriteBytes(victim, "precious");
    const auto path = dir.path() / "state.json";
    if (!MakeLink(victim, path)) {
        GTEST_SKIP() << "no symbolic links can be made here";
    }
    {
        FileReplacer file(path);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(file.replace("{}"), ReplaceRefusal::Link);
        }
        EXPECT_EQ(file.replace("{}").message(),
                  "it is a symbolic link, which is never followed; name the file itself");
    }
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the link stays as it is";
    EXPECT_EQ(FilesIn(dir.path()), 2u) << "no spare and no temporary file";

    // A link that turns up at the name later is left alone as well.
    const auto other = dir.path() / "other.json";
    FileReplacer file(other);
    ASSERT_FALSE(file.replace("first"));
    ASSERT_FALSE(file.replace("second"));
    std::filesystem::remove(other);
    ASSERT_TRUE(MakeLink(victim, other));
    EXPECT_EQ(file.replace("third"), ReplaceRefusal::Link);
    EXPECT_EQ(ReadBytes(victim), "precious");
}

TEST(FileReplacer, ALinkPlantedAtTheSpareIsRemovedNeverWrittenThrough) {
    TempDir dir;
    const auto victim = dir.path() / "victim";
    WriteBytes(victim, "precious");
    const auto path = dir.path() / "state.json";
    const auto spare = dir.path() / "state.json.spare";
    if (!MakeLink(victim, spare)) {
        GTEST_SKIP() << "no symbolic links can be made here";
    }
    {
        FileReplacer file(path);
        for (const char* content : {"{}", "[]", "{\"a\":1}"}) {
            ASSERT_FALSE(file.replace(content));
            EXPECT_EQ(ReadBytes(path), content);
            EXPECT_FALSE(std::filesystem::is_symlink(path));
            EXPECT_EQ(ReadBytes(victim), "precious");
        }
        // Planted again while the monitor runs.
        std::filesystem::remove(spare);
        ASSERT_TRUE(MakeLink(victim, spare));
        for (const char* content : {"[1]", "[2]", "[3]"}) {
            ASSERT_FALSE(file.replace(content));
            EXPECT_EQ(ReadBytes(path), content);
        }
    }
    EXPECT_EQ(ReadBytes(victim), "precious");
#ifndef _WIN32 // no spare is kept there, and a link under its name stays as it is
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(spare)));
#endif
}

#ifndef _WIN32
TEST(FileReplacer, WritesIntoAFolderReachedThroughALinkOfOnesOwn) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    if (!MakeLink("real", dir.path() / "via")) {
        GTEST_SKIP() << "no symbolic links can be made here";
    }
    std::filesystem::create_symlink(dir.path() / "via", dir.path() / "again"); // a chain of two
    {
        FileReplacer file(dir.path() / "again" / "state.json");
        for (const char* content : {"{}", "[]", "{\"a\":1}"}) {
            ASSERT_FALSE(file.replace(content));
            EXPECT_EQ(ReadBytes(dir.path() / "real" / "state.json"), content);
        }
    }
    EXPECT_EQ(FilesIn(dir.path() / "real"), 1u);
}

TEST(FileReplacer, FollowsNoLinkAnotherUserPutInASharedFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a link that belongs to another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "this system has no user nobody";
    }
    TempDir dir;
    const auto shared = dir.path() / "shared"; // as /tmp is
    const auto victims = dir.path() / "victims";
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(victims);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_TRUE(MakeLink(victims, shared / "kiosk"));
    ASSERT_EQ(::lchown((shared / "kiosk").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    {
        FileReplacer file(shared / "kiosk" / "state.json");
        EXPECT_EQ(file.replace("{}"), ReplaceRefusal::ForeignLink);
        EXPECT_EQ(file.replace("{}").message(),
                  "its folder is reached through a link another user made in a shared folder");
    }
    EXPECT_TRUE(std::filesystem::is_empty(victims));

    // The same link made by this user, or in a folder that is not shared, is followed.
    ASSERT_EQ(::lchown((shared / "kiosk").c_str(), 0, 0), 0);
    {
        FileReplacer file(shared / "kiosk" / "state.json");
        EXPECT_FALSE(file.replace("{}"));
    }
    EXPECT_EQ(ReadBytes(victims / "state.json"), "{}");
    std::filesystem::remove(victims / "state.json");
    ASSERT_EQ(::lchown((shared / "kiosk").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    FileReplacer file(shared / "kiosk" / "state.json");
    EXPECT_FALSE(file.replace("[]"));
    EXPECT_EQ(ReadBytes(victims / "state.json"), "[]");
}

// The link of a shared folder leads into a user's home: to the user's notebook, or to the
// folder that holds it.
TEST(ReplaceFile, FollowsNoLinkAnotherUserMadeInAFolderOthersMayWriteTo) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const uid_t me = ::geteuid(), other = testing::kOtherUser;
    const struct {
        const char* what;
        mode_t mode; // the shared folder's
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a folder all may write to", 01777, me, other, false},
        {"another user's link in a group's folder", 02775, me, other, false},
        {"this user's own link in a shared folder", 01777, me, me, true},
        {"the link of the shared folder's owner", 02775, other, other, false},
        {"another user's link in a folder only this user writes to", 0755, me, other, true},
        {"another user's link in that user's own folder", 0755, other, other, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto home = dir.path() / "home";
        const auto shared = dir.path() / "shared";
        std::filesystem::create_directory(home);
        WriteBytes(home / "notebook.txt", "my notes");
        ASSERT_TRUE(testing::MakeSharedFolder(shared, c.mode, c.folderOwner)) << c.what;
        ASSERT_TRUE(testing::PlantLink(home / "notebook.txt", shared / "ComRs", c.linkOwner));
        ASSERT_TRUE(testing::PlantLink(home, shared / "via", c.linkOwner));

        const std::error_code atName = ReplaceFile(shared / "ComRs", " 1 \r\n", true);
        const std::error_code onTheWay = ReplaceFile(shared / "via" / "ComRs", " 2 \r\n", true);
        if (c.followed) {
            EXPECT_FALSE(atName) << c.what << ": " << atName.message();
            EXPECT_FALSE(onTheWay) << c.what << ": " << onTheWay.message();
            EXPECT_EQ(ReadBytes(home / "notebook.txt"), " 1 \r\n") << c.what;
            EXPECT_EQ(ReadBytes(home / "ComRs"), " 2 \r\n") << c.what;
        } else {
            EXPECT_EQ(atName, ReplaceRefusal::ForeignFileLink) << c.what;
            EXPECT_EQ(atName.message(), "it is a symbolic link another user made in a shared "
                                        "folder, which is never followed");
            EXPECT_EQ(onTheWay, ReplaceRefusal::ForeignLink) << c.what;
            EXPECT_EQ(ReadBytes(home / "notebook.txt"), "my notes") << c.what;
            EXPECT_EQ(FilesIn(home), 1u) << c.what;
            EXPECT_EQ(FilesIn(shared), 2u) << c.what << ": no temporary file is left";
        }
        EXPECT_TRUE(std::filesystem::is_symlink(shared / "ComRs")) << c.what;
    }
}

TEST(FileReplacer, AFolderRemovedAndMadeAgainIsWrittenAgain) {
    TempDir dir;
    const auto folder = dir.path() / "kiosk";
    std::filesystem::create_directory(folder);
    FileReplacer file(folder / "state.json");
    ASSERT_FALSE(file.replace("{}"));
    ASSERT_FALSE(file.replace("[]"));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(file.replace("[1]"), std::errc::no_such_file_or_directory);
    std::filesystem::create_directory(folder);
    for (const char* content : {"[2]", "[3]"}) {
        ASSERT_FALSE(file.replace(content));
        EXPECT_EQ(ReadBytes(folder / "state.json"), content);
    }
    FileReplacer second(folder / "state.json");
    EXPECT_EQ(second.replace("b"), ReplaceRefusal::OtherWriter) << "the claim moved with it";
}

TEST(FileReplacer, WithoutASpareEachWriteIsANewFileAndASecondIsRefusedAllTheSame) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    std::filesystem::create_directory(dir.path() / "state.json.spare"); // no spare can be had
    {
        auto first = std::make_unique<FileReplacer>(path);
        for (const char* content : {"{}", "[]", "{\"a\":1}"}) {
            ASSERT_FALSE(first->replace(content));
            EXPECT_EQ(ReadBytes(path), content);
            EXPECT_EQ(FilesIn(dir.path()), 2u) << "no temporary file is left";
        }
        FileReplacer second(path);
        EXPECT_EQ(second.replace("b"), ReplaceRefusal::OtherWriter);
        first.reset();
        ASSERT_FALSE(second.replace("b"));
        EXPECT_EQ(ReadBytes(path), "b");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "state.json.spare"));
}

// Writes `rounds` contents of one letter; the exit status is how often the writer turned
// from writing to refused or back, the times a monitor would say so.
[[noreturn]] void WriteInTurns(const std::filesystem::path& path, char letter, int rounds,
                               int startSignal) {
    char go = 0;
    (void)!::read(startSignal, &go, 1);
    int turns = 0;
    bool refused = false;
    {
        FileReplacer file(path);
        for (int n = 0; n < rounds; ++n) {
            const std::error_code failure =
                file.replace(std::string(std::size_t(1000 + n % 7 * 1000), letter));
            if (failure && failure != ReplaceRefusal::OtherWriter) {
                ::_exit(255);
            }
            turns += bool(failure) != refused ? 1 : 0;
            refused = bool(failure);
        }
    }
    ::_exit(std::min(turns, 254));
}

TEST(FileReplacer, TwoProcessesOnOneFileNeverShowHalfAContentAndOneOfThemWrites) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (const char letter : {'a', 'b'}) {
        const pid_t child = ::fork();
        if (child == 0) {
            WriteInTurns(path, letter, 3000, start[0]);
        }
        ASSERT_GT(child, 0);
        writers.push_back(child);
    }
    ASSERT_EQ(::write(start[1], "gg", 2), 2);
    std::set<char> seen;
    std::map<pid_t, int> ended; // each writer's exit status
    while (ended.size() < writers.size()) {
        const std::string content = ReadBytes(path);
        if (!content.empty()) {
            EXPECT_EQ(content.size() % 1000, 0u);
            EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos)
                << "one writer's content, whole";
            seen.insert(content[0]);
        }
        for (const pid_t writer : writers) {
            int status = 0;
            if (::waitpid(writer, &status, WNOHANG) == writer) {
                ended[writer] = status;
            }
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const auto& [writer, status] : ended) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 255) << "a failure other than the other writer";
        EXPECT_LE(WEXITSTATUS(status), 2) << "refused once, and free once the other ended";
    }
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(FileReplacer, WritesNoFileThatIsNoRegularFile) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    FileReplacer file(path);
    EXPECT_EQ(file.replace("{}"), ReplaceRefusal::NotAFile);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}
#endif

TEST(FileReplacer, ASecondOnTheSameFileIsRefusedUntilTheFirstEnds) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows writes keep no lock";
#endif
    TempDir dir;
    const auto path = dir.path() / "state.json";
    auto first = std::make_unique<FileReplacer>(path);
    FileReplacer second(path);
    ASSERT_FALSE(first->replace("a1"));
    for (const char* content : {"a2", "a3", "a4"}) {
        EXPECT_EQ(second.replace("b"), ReplaceRefusal::OtherWriter);
        ASSERT_FALSE(first->replace(content));
        EXPECT_EQ(ReadBytes(path), content) << "the first goes on undisturbed";
    }
    EXPECT_EQ(second.replace("b").message(), "another monitor is writing it");
    first.reset();
    ASSERT_FALSE(second.replace("b1"));
    ASSERT_FALSE(second.replace("b2"));
    EXPECT_EQ(ReadBytes(path), "b2");
    FileReplacer third(path);
    EXPECT_EQ(third.replace("c"), ReplaceRefusal::OtherWriter) << "and now the second keeps it";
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
