#include "outputs/record.h"

#include "outputs_fixture.h"

namespace thermavik::outputs {
namespace {

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"25.5000", "25.5000"},
        {"28 0A C5 3E 04 00 00 9B", "28 0A C5 3E 04 00 00 9B"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"℃", "℃"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

TEST(RecordRow, HoldsTheColumnsOfTheHeaderInOrder) {
    Sample s;
    s.time = app::Clock::time_point(std::chrono::milliseconds(1'798'000'123'456));
    s.reading = true;
    s.temperature = "-5.5000";
    s.sensorId = "28 0A C5 3E 04 00 00 9B";
    s.sensorStatus = "ok";
    s.alarm = app::Alarm::Low;
    s.link = ui::LinkState::Ok;
    s.port = "COM3";
    EXPECT_EQ(app::kRecordHeader,
              "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n");
    EXPECT_EQ(RecordRow(s),
              "2026-12-23T04:28:43.456Z,-5.5000,28 0A C5 3E 04 00 00 9B,ok,low,ok,COM3,\r\n");
    s.link = ui::LinkState::Checksum;
    EXPECT_EQ(RecordRow(s, "a, b"),
              "2026-12-23T04:28:43.456Z,-5.5000,28 0A C5 3E 04 00 00 9B,ok,low,checksum,COM3,"
              "\"a, b\"\r\n");
}

class RecorderTest : public testing::OutputsFixture {
protected:
    std::vector<std::string> rows;
    std::string failWith; // the sink fails while this is set
    Recorder recorder{"r.csv",
                      [this](std::string_view line) {
                          if (!failWith.empty()) {
                              return failWith;
                          }
                          rows.emplace_back(line);
                          return std::string();
                      },
                      ms(1000), clocks};
    void SetUp() override { app.observe(recorder); }
};

TEST_F(RecorderTest, WritesTheStartAReadingASecondAndEveryChange) {
    startOn(3);
    for (int i = 0; i < 250; ++i) { // 2.5 s
        frame(i < 150 ? 25 : 31);
    }
    ASSERT_GE(rows.size(), 4u);
    EXPECT_NE(rows[0].find(",,,,none,ok,COM3,"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find(",25.0000,28 0A C5 3E 04 00 00 9B,ok,none,ok,COM3,"), std::string::npos)
        << rows[1];
    int high = 0;
    for (const std::string& r : rows) {
        high += r.find(",31.0000,") != std::string::npos && r.find(",high,") != std::string::npos;
    }
    EXPECT_GE(high, 1);
}

TEST_F(RecorderTest, AFailureIsSaidOnceAndTheFirstRowAfterItSaysHowLongTheRecordWasLost) {
    startOn(3);
    frame(25);
    failWith = "No space left on device";
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 500; ++i) { // five seconds, five rows lost
        frame(25);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "thermavik: record r.csv: cannot write: No space left on device; the monitor goes "
              "on and records again when it can\n");
    failWith.clear();
    rows.clear();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 100; ++i) {
        frame(25);
    }
    const std::string again = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("record lost for 5.000 s from "), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(": 5 rows not written"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(",,28 0A C5 3E 04 00 00 9B,,none,ok,COM3,"), std::string::npos)
        << rows[0];
    EXPECT_NE(rows[1].find(",25.0000,"), std::string::npos);
    EXPECT_NE(again.find("written again"), std::string::npos);
    EXPECT_EQ(recorder.rowsLost(), 5);
}

TEST_F(RecorderTest, ASensorErrorWritesNoTemperature) {
    startOn(3);
    telemetry::FrameFields fault = At(26);
    fault.sensorStatus = telemetry::kSensorError;
    for (int i = 0; i < 250; ++i) {
        after(ms(10));
        receive(fault);
    }
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_NE(rows[i].find(",,28 0A C5 3E 04 00 00 9B,error,none,ok,COM3,"), std::string::npos)
            << rows[i];
    }
}

TEST_F(RecorderTest, AWallClockSetBackAnHourKeepsARowASecond) {
    startOn(3);
    for (int i = 0; i < 150; ++i) {
        frame(25);
    }
    rows.clear();
    now -= std::chrono::hours(1);
    for (int i = 0; i < 500; ++i) { // five seconds
        frame(25);
    }
    EXPECT_GE(rows.size(), 4u);
    EXPECT_LE(rows.size(), 6u);
    for (const std::string& r : rows) {
        EXPECT_NE(r.find(",25.0000,"), std::string::npos) << r;
    }
}

} // namespace
} // namespace thermavik::outputs
