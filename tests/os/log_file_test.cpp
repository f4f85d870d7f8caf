/*
 * Checks a log that appends lines with the system's line end, moves a full file to a ".1" name to
 * keep within its limit, and refuses links and folders. append answers with text: empty means
 * success, and anything else is the reason for the failure.
 */
#include "os/log_file.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace thermavik::os {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

#ifdef _WIN32
constexpr const char* kEnd = "\r\n";
#else
constexpr const char* kEnd = "\n";
#endif

TEST(LogFile, StaysWithinItsLimitAndKeepsThePreviousFileAsDotOne) {
    TempDir dir;
    const auto path = dir.path() / "thermavik.log";
    const std::string line(29, 'a'); // 30 or 31 bytes with its end of line
    // With 30 or 31 bytes a line, three lines make 90 or 93 and fit into 100, while a fourth would
    // make 120 or 124.
    const std::size_t lineBytes = line.size() + std::string(kEnd).size();
    LogFile log(path, 100);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(log.append(line), "");
        EXPECT_LE(std::filesystem::file_size(path), 100u);
    }
    // Three lines fit, the fourth begins a new file: 3 + 3 + 1.
    EXPECT_EQ(std::filesystem::file_size(path), lineBytes);
    auto older = path;
    older += ".1";
    // The seventh line brings the second change of files, so ".1" holds three lines and not six:
    // each change replaces the older file.
    EXPECT_EQ(ReadBytes(older), line + kEnd + line + kEnd + line + kEnd);
}

TEST(LogFile, AppendsToTheFileOfAnEarlierRun) {
    TempDir dir;
    const auto path = dir.path() / "thermavik.log";
    WriteBytes(path, std::string("earlier") + kEnd);
    LogFile log(path, 1000);
    ASSERT_EQ(log.append("later"), "");
    EXPECT_EQ(ReadBytes(path), std::string("earlier") + kEnd + "later" + kEnd);
}

#ifndef _WIN32
TEST(LogFile, NeverWritesThroughALinkOrIntoAFolder) {
    TempDir dir;
    const auto target = dir.path() / "someone-elses";
    WriteBytes(target, "theirs");
    const auto link = dir.path() / "thermavik.log";
    std::filesystem::create_symlink(target, link);
    LogFile throughLink(link, 1000);
    EXPECT_EQ(throughLink.append("mine"), "a symbolic link, not a file");
    EXPECT_EQ(ReadBytes(target), "theirs");

    const auto hard = dir.path() / "hard.log";
    // A hard link is an ordinary file to look at; what gives it away is that the file now has two
    // names.
    std::filesystem::create_hard_link(target, hard);
    LogFile throughHardLink(hard, 1000);
    EXPECT_EQ(throughHardLink.append("mine"),
              "a file with another name or owner, not this program's log");
    EXPECT_EQ(ReadBytes(target), "theirs");

    const auto folder = dir.path() / "folder.log";
    std::filesystem::create_directory(folder);
    LogFile intoFolder(folder, 1000);
    EXPECT_NE(intoFolder.append("mine"), "");
}
#endif

} // namespace
} // namespace thermavik::os
