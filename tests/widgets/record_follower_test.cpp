#include "widgets/record_follower.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace thermavik::widgets {
namespace {

using history::Millis;

constexpr Millis kStart = 1'767'225'600'000; // 2026-01-01T00:00:00Z
const std::string kHeader = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";

std::string Row(int second) {
    char row[120];
    std::snprintf(
        row, sizeof row,
        "2026-01-01T00:%02d:%02d.000Z,25.5000,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3,\r\n",
        second / 60, second % 60);
    return row;
}

std::string Rows(int from, int to) {
    std::string rows;
    for (int s = from; s < to; ++s) {
        rows += Row(s);
    }
    return rows;
}

void Append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class RecordFollowerTest : public ::testing::Test {
protected:
    void open(const std::string& text) {
        testing::WriteBytes(path, text);
        record = history::LoadRecord(path.string());
        follower = std::make_unique<RecordFollower>(QString::fromStdString(path.string()), record);
    }
    // The newest second kept, from the start, and whether every second up to it has a reading.
    int newest() const { return int((record.history.last() - kStart) / 1000) - 1; }
    bool whole() const {
        for (Millis t = record.history.first(); t < record.history.last(); t += 1000) {
            if (!record.history.at(t) || !record.history.at(t)->hasReading()) {
                return false;
            }
        }
        return true;
    }

    testing::TempDir dir;
    std::filesystem::path path = dir.path() / "lab.csv";
    history::LoadedRecord record;
    std::unique_ptr<RecordFollower> follower;
};

TEST_F(RecordFollowerTest, RowsAppendedAreReadAlsoAcrossARotation) {
    open(kHeader + Rows(0, 10) + Row(10).substr(0, 30)); // the last row half written
    follower->poll();
    EXPECT_EQ(record.rows, 10);
    Append(path, Row(10).substr(30) + Rows(11, 20));
    follower->poll();
    EXPECT_EQ(newest(), 19);

    // Renamed away, as logrotate does; a row still went to the old file after the last look.
    Append(path, Row(20));
    std::filesystem::rename(path, dir.path() / "lab.csv.1");
    testing::WriteBytes(path, kHeader + Rows(21, 25));
    follower->poll();
    EXPECT_EQ(newest(), 24);
    Append(path, Rows(25, 30));
    follower->poll();
    EXPECT_EQ(newest(), 29);

    // Emptied in place (copytruncate) and started again with its header.
    testing::WriteBytes(path, kHeader + Rows(30, 33));
    follower->poll();
    EXPECT_EQ(newest(), 32);
    EXPECT_TRUE(whole()) << "a second was lost or read twice";
    EXPECT_EQ(record.rows, 33);
    EXPECT_EQ(record.notUnderstood, 1) << "the half row the first reading found";
}

TEST_F(RecordFollowerTest, ARecordOfItsHeaderAloneIsKnownAgainWhenANewOneTakesItsName) {
    open(kHeader);
    follower->poll();
    EXPECT_TRUE(record.history.empty());
    std::filesystem::rename(path, dir.path() / "lab.csv.1");
    testing::WriteBytes(path, kHeader + Rows(0, 5));
    follower->poll();
    EXPECT_EQ(record.rows, 5);
    Append(path, Rows(5, 8));
    follower->poll();
    EXPECT_EQ(record.rows, 8);
    EXPECT_TRUE(whole());
}

} // namespace
} // namespace thermavik::widgets
