#include "widgets/wall_record.h"

#include "support/files.h"
#include "support/planted_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace thermavik::widgets {
namespace {

constexpr history::Millis kStart = 1'767'225'600'000; // 2026-01-01T00:00:00Z
const std::string kHeader = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";

std::string Rows(int from, int to) {
    std::string rows;
    char row[120];
    for (int s = from; s < to; ++s) {
        std::snprintf(
            row, sizeof row,
            "2026-01-01T00:%02d:%02d.000Z,25.5000,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3,\r\n",
            s / 60, s % 60);
        rows += row;
    }
    return rows;
}

struct RecordCase {
    const char* name;
    // Puts what the case needs at `path` (a record beside it at `real`); the reason expected,
    // empty when the record is read.
    void (*make)(const std::filesystem::path& path, const std::filesystem::path& real);
    const char* reason;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class WallRecordFiles : public ::testing::TestWithParam<RecordCase> {};

TEST_P(WallRecordFiles, ReadsOnlyARegularFileOfSensibleSizeAtTheNameItself) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "28FF.csv";
    const std::filesystem::path real = dir.path() / "elsewhere.csv";
    testing::WriteBytes(real, kHeader + Rows(0, 30));
    GetParam().make(path, real);
    WallRecord record(path.string());
    if (*GetParam().reason == '\0') {
        ASSERT_EQ(record.error(), "");
        EXPECT_EQ(record.history().first(), kStart);
        EXPECT_EQ(record.history().last(), kStart + 30'000);
    } else {
        EXPECT_NE(record.error().find(GetParam().reason), std::string::npos) << record.error();
        EXPECT_TRUE(record.history().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WallRecordFiles,
    ::testing::Values(
        RecordCase{"Regular",
                   [](const auto& path, const auto& real) { std::filesystem::copy(real, path); },
                   ""},
        RecordCase{
            "Link",
            [](const auto& path, const auto& real) { std::filesystem::create_symlink(real, path); },
            "symbolic link"},
        RecordCase{"Pipe", [](const auto& path, const auto&) { ::mkfifo(path.c_str(), 0600); },
                   "not a regular file"},
        RecordCase{"TooLarge",
                   [](const auto& path, const auto& real) {
                       std::filesystem::copy(real, path);
                       std::filesystem::resize_file(path, kMostBoardRecord + 1);
                   },
                   "larger than"},
        RecordCase{"Missing", [](const auto&, const auto&) {}, "No such file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WallRecord, FollowsTheRowsAppendedToTheRecord) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "28FF.csv";
    testing::WriteBytes(path, kHeader + Rows(0, 10));
    WallRecord record(path.string());
    ASSERT_EQ(record.error(), "");
    std::ofstream(path, std::ios::binary | std::ios::app) << Rows(10, 20);
    record.poll();
    EXPECT_EQ(record.history().last(), kStart + 20'000);
    // A link put at the name in the record's place is not followed.
    std::filesystem::rename(path, dir.path() / "28FF.csv.1");
    testing::WriteBytes(dir.path() / "planted.csv", kHeader + Rows(100, 110));
    std::filesystem::create_symlink(dir.path() / "planted.csv", path);
    record.poll();
    EXPECT_EQ(record.history().last(), kStart + 20'000);
}

TEST(WallRecord, ARecordPutAtTheNameLargerThanTheWallReadsIsNotTaken) {
    testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "28FF.csv";
    testing::WriteBytes(path, kHeader + Rows(0, 10));
    WallRecord record(path.string());
    ASSERT_EQ(record.error(), "");
    const std::filesystem::path large = dir.path() / "large.csv";
    testing::WriteBytes(large, kHeader + Rows(100, 110));
    std::filesystem::resize_file(large, kMostBoardRecord + 1);
    std::filesystem::rename(large, path);
    record.poll();
    EXPECT_EQ(record.history().last(), kStart + 10'000);
}

// As the monitor writes the record: its folder is not reached through another user's link.
TEST(WallRecord, AFolderReachedThroughAnotherUsersLinkIsNotRead) {
    if (const std::string why = testing::CannotPlantLinks(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    testing::TempDir dir;
    const std::filesystem::path shared = dir.path() / "shared";
    ASSERT_TRUE(testing::MakeSharedFolder(shared, 01777, 0));
    std::filesystem::create_directory(dir.path() / "planted");
    testing::WriteBytes(dir.path() / "planted" / "28FF.csv", kHeader + Rows(0, 10));
    ASSERT_TRUE(
        testing::PlantLink(dir.path() / "planted", shared / "records", testing::kOtherUser));
    WallRecord record((shared / "records" / "28FF.csv").string());
    EXPECT_NE(record.error().find("a link another user made"), std::string::npos) << record.error();
    EXPECT_TRUE(record.history().empty());
}

} // namespace
} // namespace thermavik::widgets
