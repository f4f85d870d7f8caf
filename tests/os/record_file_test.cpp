#include "os/record_file.h"

#include "support/monitor_fixture.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kHeader = "a,b\r\n";

TEST(RecordFile, ANewFileStartsWithTheHeaderAndOneWithItIsAppendedTo) {
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    {
        RecordFile file(path, kHeader);
        EXPECT_EQ(file.append("1,2\r\n"), "");
    }
    RecordFile again(path, kHeader);
    EXPECT_EQ(again.append("3,4\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n1,2\r\n3,4\r\n");
}

TEST(RecordFile, AFileWithAnotherFirstLineIsLeftAsItIs) {
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    WriteBytes(path, "my notes\n");
    RecordFile file(path, kHeader);
    EXPECT_NE(file.append("1,2\r\n").find("first line differs"), std::string::npos);
    EXPECT_EQ(ReadBytes(path), "my notes\n");
}

TEST(RecordFile, ALineCutShortBeforeIsEndedSoTheNextStandsAlone) {
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    WriteBytes(path, "a,b\r\n1,");
    RecordFile file(path, kHeader);
    EXPECT_EQ(file.append("3,4\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n1,\r\n3,4\r\n");
}

TEST(RecordFile, ARemovedFileOrFolderIsMadeAgainWhenItCanBe) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held open cannot be removed on this system";
#endif
    TempDir dir;
    const auto folder = dir.path() / "logs";
    std::filesystem::create_directory(folder);
    const auto path = folder / "r.csv";
    RecordFile file(path, kHeader);
    ASSERT_EQ(file.append("1,2\r\n"), "");
    std::filesystem::remove(path);
    ASSERT_EQ(file.append("3,4\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n3,4\r\n");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(file.append("5,6\r\n"), "No such file or directory");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(file.append("7,8\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n7,8\r\n");
}

#ifndef _WIN32
// A small file system of its own, filled up; where the test may not mount one, it is skipped.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a small file system needs root";
        }
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            (void)::umount2(dir.path().c_str(), MNT_DETACH);
        }
    }
    TempDir dir;
    bool mounted = false;
};

TEST_F(FullDisk, RowsAreWrittenWholeOrNotAtAllAndWritingResumesWithSpace) {
    const auto path = dir.path() / "r.csv";
    RecordFile file(path, kHeader);
    const std::string row(100, 'x');
    const std::string line = row + "\r\n";
    int written = 0;
    std::string error;
    while ((error = file.append(line)).empty() && written < 10000) {
        ++written;
    }
    ASSERT_EQ(error, "No space left on device");
    const std::string content = ReadBytes(path);
    EXPECT_EQ(content.size(), kHeader.size() + std::size_t(written) * line.size());
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    // Room again: the file is cut to a few rows, as a user clearing space might leave it.
    ASSERT_EQ(::truncate(path.c_str(), off_t(kHeader.size() + line.size())), 0);
    EXPECT_EQ(file.append("short\r\n"), "");
    EXPECT_EQ(ReadBytes(path), kHeader + line + "short\r\n");
}
#endif

} // namespace
} // namespace thermavik::os
