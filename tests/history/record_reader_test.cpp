#include "history/record_reader.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace thermavik::history {
namespace {

constexpr Millis kStart = 1'767'225'600'000; // 2026-01-01T00:00:00Z
const std::string kHeader = "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";

std::string Row(int second, const std::string& temperature, const std::string& alarm = "none",
                const std::string& link = "ok", const std::string& note = "") {
    char time[40];
    std::snprintf(time, sizeof time, "2026-01-01T00:%02d:%02d.125Z", second / 60, second % 60);
    return std::string(time) + "," + temperature + ",28 0A C5 3E 04 00 00 9B," +
           (temperature.empty() ? "" : "ok") + "," + alarm + "," + link + ",COM3," + note + "\r\n";
}

LoadedRecord Read(const std::string& text) {
    LoadedRecord record;
    ReadRecordText(text, record);
    return record;
}

TEST(RecordReader, ReadsTheRowsTheRecordWrites) {
    const LoadedRecord r =
        Read(kHeader + Row(0, "25.5000") + Row(1, "31.0000", "high") + Row(2, "", "high", "sync"));
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.notUnderstood, 0);
    EXPECT_EQ(r.history.first(), kStart);
    EXPECT_EQ(r.history.at(kStart)->max, 2550);
    EXPECT_EQ(r.history.at(kStart + 1000)->alarm(), AlarmState::High);
    EXPECT_FALSE(r.history.at(kStart + 2000)->hasReading());
    EXPECT_EQ(r.history.at(kStart + 2000)->link(), LinkState::Sync);
    EXPECT_EQ(BadRowsMessage("r.csv", r), "");
}

TEST(RecordReader, TheSecondsBetweenTwoRowsKeepTheStatesOfTheFirst) {
    // The record writes a row at a change and none while the board is silent.
    const LoadedRecord r = Read(kHeader + Row(0, "", "none", "timeout") + Row(30, "25.0000"));
    EXPECT_EQ(r.history.at(kStart + 15'000)->link(), LinkState::Timeout);
    EXPECT_EQ(r.history.at(kStart + 30'000)->link(), LinkState::Ok);
}

TEST(RecordReader, BadAndForeignRowsAreCountedAndTheFirstIsNamed) {
    const LoadedRecord r =
        Read(kHeader + Row(0, "25.0000") + "hello,world\r\n" + Row(1, "abc") +
             Row(2, "25.0000", "warm") + "2026-13-01T00:00:00.000Z,25.0000,x,ok,none,ok,COM3,\r\n" +
             Row(3, "26.0000"));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.notUnderstood, 4);
    EXPECT_EQ(BadRowsMessage("r.csv", r),
              "r.csv: 4 rows not understood, the first at line 3: hello,world");
}

TEST(RecordReader, QuotedFieldsAndAHeaderWhereTheFileBeganAgain) {
    const LoadedRecord r =
        Read(kHeader + Row(0, "25.0000", "none", "ok", "\"lost, then \"\"back\"\"\"") + kHeader +
             Row(1, "26.0000", "none", "ok", "\"two\r\nlines\"") + Row(2, "27.0000"));
    EXPECT_EQ(r.notUnderstood, 0) << r.firstBadText;
    EXPECT_EQ(r.rows, 3);
}

TEST(RecordReader, AFileReadInBlocksReadsAsTheSameText) {
    std::string text = kHeader;
    for (int s = 0; s < 3000; ++s) {
        text += Row(s % 3600, std::to_string(20 + s % 7) + ".0625");
    }
    text += "last,row,without,an,end";
    testing::TempDir dir;
    const auto path = dir.path() / "record.csv";
    std::ofstream(path, std::ios::binary) << text;
    const LoadedRecord fromFile = LoadRecord(path.string(), 1000);
    const LoadedRecord fromText = Read(text);
    EXPECT_EQ(fromFile.rows, fromText.rows);
    EXPECT_EQ(fromFile.rows, 3000);
    EXPECT_EQ(fromFile.notUnderstood, 1);
    EXPECT_EQ(fromFile.firstBadLine, 3002);
    EXPECT_EQ(fromFile.history.buckets(), fromText.history.buckets());
}

TEST(RecordReader, AFileThatCannotBeReadSaysWhy) {
    const LoadedRecord r = LoadRecord("/nonexistent/record.csv");
    EXPECT_EQ(r.error, "cannot be read: No such file or directory");
}

} // namespace
} // namespace thermavik::history
