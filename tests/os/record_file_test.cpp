#include "os/record_file.h"

#include "support/monitor_fixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include "support/planted_link.h"

#include <sys/mount.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string kHeader = "a,b\r\n";

// Lets threads go on once all have arrived. Not std::latch: in MinGW's libstdc++ 12 a waiter
// looks at the count, then waits on a condition, and the last arrival notifies it without
// taking the lock in between, so a notice can come before the wait and the waiter sleeps for
// good (as the test did under Wine, now and then).
class StartGate {
public:
    explicit StartGate(int count) : left_(count) {}
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--left_ == 0) {
            arrived_.notify_all();
            return;
        }
        arrived_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int left_;
};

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

TEST(RecordFile, AFileEmptiedUnderItStartsAgainWithTheHeader) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held open cannot be cut by another holder on this system";
#endif
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    RecordFile file(path, kHeader);
    ASSERT_EQ(file.append("1,2\r\n"), "");
    // Copied away and cut to nothing in place, as a log rotation that copies and truncates does.
    std::filesystem::copy_file(path, dir.path() / "r.csv.1");
    std::filesystem::resize_file(path, 0);
    ASSERT_EQ(file.append("3,4\r\n"), "");
    ASSERT_EQ(file.append("5,6\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n3,4\r\n5,6\r\n");
    EXPECT_EQ(ReadBytes(dir.path() / "r.csv.1"), "a,b\r\n1,2\r\n");
}

TEST(RecordFile, AFileEmptiedWhileALineIsWrittenStillStartsWithTheHeader) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held open cannot be cut by another holder on this system";
#endif
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    RecordFile file(path, kHeader);
    ASSERT_EQ(file.append("1,2\r\n"), "");
    constexpr int kLines = 1000;
    // Once for each line, at whatever point of its writing the other thread gets to it.
    std::atomic<int> due = 0;
    std::thread emptying([&] {
        for (int n = 1; n <= kLines; ++n) {
            while (due.load() < n) {
                std::this_thread::yield();
            }
            std::error_code ignored;
            std::filesystem::resize_file(path, 0, ignored);
            due = -n;
        }
    });
    int headless = 0; // times the file began with something other than the header
    for (int n = 1; n <= kLines; ++n) {
        due = n;
        ASSERT_EQ(file.append("3,4\r\n"), "");
        while (due.load() != -n) {
            std::this_thread::yield();
        }
        ASSERT_EQ(file.append("5,6\r\n"), "");
        const std::string content = ReadBytes(path);
        headless += content.rfind(kHeader, 0) != 0;
    }
    emptying.join();
    EXPECT_EQ(headless, 0);
}

TEST(RecordFile, AFileRenamedAwayAndMadeAgainIsFollowedToTheNewOne) {
#ifdef _WIN32
    GTEST_SKIP() << "a file held open cannot be renamed on this system";
#endif
    TempDir dir;
    const auto path = dir.path() / "r.csv";
    RecordFile file(path, kHeader);
    ASSERT_EQ(file.append("1,2\r\n"), "");
    // Renamed and replaced by an empty file, as a log rotation that creates a new file does.
    std::filesystem::rename(path, dir.path() / "r.csv.1");
    WriteBytes(path, "");
    ASSERT_EQ(file.append("3,4\r\n"), "");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n3,4\r\n");
    EXPECT_EQ(ReadBytes(dir.path() / "r.csv.1"), "a,b\r\n1,2\r\n");
}

TEST(RecordFile, TwoWritersMakingOneNewFileAtOnceWriteOneHeader) {
    TempDir dir;
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        const auto path = dir.path() / ("r" + std::to_string(round) + ".csv");
        RecordFile first(path, kHeader);
        RecordFile second(path, kHeader);
        StartGate start(2);
        const auto write = [&start](RecordFile& file, const char* row) {
            start.arriveAndWait();
            EXPECT_EQ(file.append(row), "");
        };
        std::thread one(write, std::ref(first), "1,1\r\n");
        std::thread two(write, std::ref(second), "2,2\r\n");
        one.join();
        two.join();
        const std::string content = ReadBytes(path);
        ASSERT_TRUE(content == "a,b\r\n1,1\r\n2,2\r\n" || content == "a,b\r\n2,2\r\n1,1\r\n")
            << "round " << round << ": " << content;
    }
}

#ifndef _WIN32
// The record is kept in a folder all may write to; the link leads to a file in the user's home.
TEST(RecordFile, ALinkAtItsNameIsFollowedOnlyWhenItIsTheUsersOwn) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const uid_t me = ::geteuid(), other = testing::kOtherUser;
    const std::string foreign =
        "it is a symbolic link another user made in a shared folder, which is never followed";
    const struct {
        const char* what;
        bool fromTheStart; // else put there when the record was renamed away during the run
        uid_t owner;
        std::string said;
        std::string notebook; // what the file the link leads to holds afterwards
    } cases[] = {
        {"another user's link, there from the start", true, other, foreign, ""},
        {"another user's link after a rotation", false, other, foreign, ""},
        {"the user's own link after a rotation", false, me, "", "a,b\r\n3,4\r\n"},
        {"the user's own link, there from the start", true, me, "", "a,b\r\n3,4\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto notebook = dir.path() / "notebook.csv";
        WriteBytes(notebook, "");
        const auto shared = dir.path() / "shared";
        ASSERT_TRUE(testing::MakeSharedFolder(shared, 01777, me));
        const auto path = shared / "r.csv";
        RecordFile file(path, kHeader);
        if (c.fromTheStart) {
            ASSERT_TRUE(testing::PlantLink(notebook, path, c.owner));
            EXPECT_EQ(CheckRecordPath(path, kHeader), c.said) << c.what;
        } else {
            ASSERT_EQ(file.append("1,2\r\n"), "");
            std::filesystem::rename(path, shared / "r.csv.1");
            ASSERT_TRUE(testing::PlantLink(notebook, path, c.owner));
        }
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(file.append("3,4\r\n"), n == 0 ? c.said : "") << c.what;
            if (n == 0 && !c.said.empty()) {
                std::filesystem::remove(path); // the link goes: the record is made again
            }
        }
        EXPECT_EQ(ReadBytes(notebook), c.notebook + (c.said.empty() ? "3,4\r\n" : "")) << c.what;
        if (!c.said.empty()) {
            EXPECT_EQ(ReadBytes(path), "a,b\r\n3,4\r\n") << c.what;
        }
    }
}

// The record's folder is renamed in a shared folder and another user's link put at its old
// name: the file held still takes the rows where the link leads to it, and no row goes where
// it leads elsewhere.
TEST(RecordFile, AForeignLinkOnTheWayIsFollowedOnlyToTheFileHeld) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const struct {
        const char* what;
        const char* linkTo; // in the shared folder
        std::string said;
        std::string held; // what the file held has afterwards
    } cases[] = {
        {"to the folder held", "logs.1", "", "a,b\r\n1,2\r\n3,4\r\n"},
        {"to another folder", "other",
         "its folder is reached through a link another user made in a shared folder",
         "a,b\r\n1,2\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto shared = dir.path() / "shared";
        ASSERT_TRUE(testing::MakeSharedFolder(shared, 01777, ::geteuid()));
        std::filesystem::create_directory(shared / "logs");
        std::filesystem::create_directory(shared / "other");
        WriteBytes(shared / "other" / "r.csv", "");
        RecordFile file(shared / "logs" / "r.csv", kHeader);
        ASSERT_EQ(file.append("1,2\r\n"), "");
        std::filesystem::rename(shared / "logs", shared / "logs.1");
        ASSERT_TRUE(testing::PlantLink(c.linkTo, shared / "logs", testing::kOtherUser));
        EXPECT_EQ(file.append("3,4\r\n"), c.said) << c.what;
        EXPECT_EQ(ReadBytes(shared / "logs.1" / "r.csv"), c.held) << c.what;
        EXPECT_EQ(ReadBytes(shared / "other" / "r.csv"), "") << c.what;
    }
}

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
