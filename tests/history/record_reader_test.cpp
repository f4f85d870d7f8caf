#include "history/record_reader.h"

#include "history/time_text.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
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
    EXPECT_EQ(r.history.at(kStart + 1000)->alarm(), app::Alarm::High);
    EXPECT_FALSE(r.history.at(kStart + 2000)->hasReading());
    EXPECT_EQ(r.history.at(kStart + 2000)->link(), ui::LinkState::Sync);
    EXPECT_EQ(BadRowsMessage("r.csv", r), "");
}

TEST(RecordReader, TheSecondsBetweenTwoRowsKeepTheStatesOfTheFirst) {
    // The record writes a row at a change and none while the board is silent.
    const LoadedRecord r = Read(kHeader + Row(0, "", "none", "timeout") + Row(30, "25.0000"));
    EXPECT_EQ(r.history.at(kStart + 15'000)->link(), ui::LinkState::Timeout);
    EXPECT_EQ(r.history.at(kStart + 30'000)->link(), ui::LinkState::Ok);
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
             Row(1, "26.0000", "none", "ok", "\"quoted\"") + Row(2, "27.0000"));
    EXPECT_EQ(r.notUnderstood, 0) << r.firstBadText;
    EXPECT_EQ(r.rows, 3);
}

TEST(RecordReader, AQuoteLeftOpenEndsWithItsLineAndCostsThatRowAlone) {
    // A power cut in the middle of a quoted note, and the record goes on.
    const std::string cut = Row(1, "26.0000").substr(0, 48) + ",\"record lost for";
    const LoadedRecord r = Read(kHeader + Row(0, "25.0000") + cut + "\r\n" + Row(2, "27.0000") +
                                Row(3, "28.0000", "none", "ok", "\"two\r\nlines\""));
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.notUnderstood, 3); // the cut row, and each line of the field with a line end
    EXPECT_EQ(r.firstBadLine, 3);
    EXPECT_EQ(r.history.at(kStart + 2000)->max, 2700);
}

TEST(RecordReader, ALineLongerThanARowCanBeIsNotUnderstoodAndNotKept) {
    std::string text = kHeader + Row(0, "25.0000");
    text += std::string(3 * kLongestRow, 'x') + "\r\n" + Row(1, "26.0000");
    text += std::string(3 * kLongestRow, 'y'); // and a last one without its end
    testing::TempDir dir;
    const auto path = dir.path() / "record.csv";
    std::ofstream(path, std::ios::binary) << text;
    for (const std::size_t block : {std::size_t(1000), std::size_t(8) << 20}) {
        const LoadedRecord r = LoadRecord(path.string(), block);
        EXPECT_EQ(r.rows, 2);
        EXPECT_EQ(r.notUnderstood, 2);
        EXPECT_EQ(r.firstBadLine, 3);
        EXPECT_EQ(r.firstBadText, std::string(80, 'x') + "...");
    }
}

TEST(RecordReader, ATemperatureTheSensorCannotSendIsARowNotUnderstood) {
    const struct {
        const char* name;
        std::string temperature;
        bool understood;
        bool statesKept; // the row's time and alarm, when its temperature is not taken
    } cases[] = {
        {"a reading", "25.5000", true, true},
        {"the sensor's lowest", "-55.0000", true, true},
        {"the sensor's highest", "125.0000", true, true},
        {"below the lowest", "-55.0625", false, true},
        {"above the highest", "125.0625", false, true},
        {"what a frame's whole degrees can still say", "150.0000", false, true},
        {"infinite", "inf", false, false},
        {"minus infinite", "-inf", false, false},
        {"not a number", "nan", false, false},
        {"huge", "1e308", false, true},
        {"no reading", "", true, true},
    };
    for (const auto& c : cases) {
        const LoadedRecord r = Read(kHeader + Row(0, "25.5000") + Row(1, c.temperature, "high"));
        EXPECT_EQ(r.rows, c.understood ? 2 : 1) << c.name;
        EXPECT_EQ(r.notUnderstood, c.understood ? 0 : 1) << c.name;
        EXPECT_EQ(r.history.at(kStart)->max, 2550) << c.name;
        // A number the sensor cannot send keeps its row's time and alarm: a high alarm stays.
        const std::optional<Bucket> second = r.history.at(kStart + kSecond);
        EXPECT_EQ(second.has_value(), c.statesKept) << c.name << ": the row's second";
        if (second) {
            EXPECT_EQ(second->alarm(), app::Alarm::High) << c.name;
            EXPECT_EQ(second->hasReading(), c.understood && !c.temperature.empty()) << c.name;
        }
    }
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

// Rows `step` seconds apart from kStart, the one at `quoteAt` with a quote left open.
std::string RowsApart(int rows, Millis step, int quoteAt) {
    std::string text = kHeader;
    for (int i = 0; i < rows; ++i) {
        text += UtcMillisText(kStart + i * step) +
                ",25.5000,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3," +
                (i == quoteAt ? "\"record lost" : "") + "\r\n";
    }
    return text;
}

// The one test with a time limit: a reader that went back over the rest of the file at each
// line took a quarter of an hour on this record, and one that kept every second between
// sparse rows a gigabyte. The limits leave room for a loaded machine.
TEST(RecordReader, ReadsInOnePassAndHoldsMemoryForItsRowsNotForTheTimeTheyCover) {
    const struct {
        const char* name;
        int rows;
        Millis step;
        int quoteAt;
    } cases[] = {
        {"40,000 rows a second, a quote left open early", 40'000, kSecond, 10},
        {"20,000 rows an hour apart", 20'000, 3600 * kSecond, -1},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.path() / "record.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << RowsApart(c.rows, c.step, c.quoteAt);
        const auto start = std::chrono::steady_clock::now();
        const LoadedRecord r = LoadRecord(path.string());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), 10.0) << c.name;
        EXPECT_LT(r.history.bytes(), std::size_t(100) << 20) << c.name;
        EXPECT_EQ(r.rows, c.rows - (c.quoteAt >= 0 ? 1 : 0)) << c.name;
        EXPECT_EQ(r.history.last(), kStart + (c.rows - 1) * c.step + kSecond) << c.name;
        EXPECT_EQ(r.history.at(r.history.last() - kSecond)->max, 2550) << c.name;
    }
}

TEST(RecordReader, AFileThatCannotBeReadSaysWhy) {
    const LoadedRecord r = LoadRecord("/nonexistent/record.csv");
    EXPECT_EQ(r.error, "cannot be read: No such file or directory");
}

} // namespace
} // namespace thermavik::history
