/*
 * Checks how monitor events are thinned into samples: the newest reading of an interval is held
 * until the interval is over, while a change of alarm or link goes out at once, after the reading
 * held before it. The fixture registers itself as the observer and passes events to its own
 * sampler, which appends to due; tests of other intervals call a local Sampler by hand once the
 * monitor has handled the event. The start-up gives a sample too, so most checks begin by clearing
 * the list.
 */
#include "outputs/sampler.h"

#include "outputs_fixture.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace thermavik::outputs {
namespace {

class SamplerTest : public testing::OutputsFixture, public app::MonitorObserver {
protected:
    void SetUp() override { app.observe(*this); }
    // Called once the monitor has dealt with the event, so the sampler sees the new state; samples
    // pile up in due until a test clears it.
    void afterEvent(const core::Monitor& monitor, app::MonitorEvent event) override {
        sampler.afterEvent(monitor, event, moment(), due);
    }
    Sampler sampler{ms(1000)};
    std::vector<Sample> due;
};

TEST_F(SamplerTest, KeepsTheLastReadingOfEachIntervalAndOneAtTheStart) {
    startOn(3);
    ASSERT_EQ(due.size(), 1u); // the start-up: the link judged, no reading yet
    EXPECT_FALSE(due[0].reading);
    EXPECT_EQ(due[0].link, ui::LinkState::Ok);
    EXPECT_EQ(due[0].port, "COM3");
    due.clear();
    // The frame counts below need a start on an interval boundary: the first frame comes at 10 ms,
    // the 99th at 990 ms and the 100th at 1000 ms, which opens the next interval.
    now = app::Clock::time_point(ms(1'798'000'000'000)); // a whole second
    frame(25, 0);
    for (int i = 1; i < 99; ++i) {
        frame(25, i % 16);
    }
    // 99 frames, 990 ms: still in the first interval.
    EXPECT_TRUE(due.empty());
    frame(26, 4); // 1000 ms: the next interval; the last of the first is due
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].temperature, "25.1250"); // frame 98: 98 % 16 = 2 sixteenths
    EXPECT_EQ(due[0].sensorId, "28 0A C5 3E 04 00 00 9B");
    EXPECT_EQ(due[0].sensorStatus, "ok");
    EXPECT_EQ(due[0].alarm, app::Alarm::None);
    EXPECT_TRUE(due[0].reading);
    EXPECT_FALSE(due[0].change);
}

TEST_F(SamplerTest, EveryChangeOfAlarmOrLinkGivesASampleInTimeOrder) {
    startOn(3);
    due.clear();
    frame(25);
    frame(26);
    frame(31); // high alarm: the reading before it goes first
    // 25 does not come out: 26 replaced it within the interval before the alarm pushed the held
    // reading out.
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].temperature, "26.0000");
    EXPECT_FALSE(due[0].change);
    EXPECT_EQ(due[1].temperature, "31.0000");
    EXPECT_EQ(due[1].alarm, app::Alarm::High);
    EXPECT_TRUE(due[1].change);
    due.clear();
    frame(17); // low at once
    frame(20); // none
    // Each of the two frames is a change and goes out as its own sample, so no reading stays held
    // and the silence below gives the timeout alone.
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].alarm, app::Alarm::Low);
    EXPECT_EQ(due[1].alarm, app::Alarm::None);
    due.clear();
    for (int i = 0; i < 8; ++i) { // eight ticks of silence
        tick();
    }
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].link, ui::LinkState::Timeout);
    EXPECT_FALSE(due[0].reading);
    EXPECT_EQ(due[0].temperature, "");
    EXPECT_EQ(due[0].sensorId, "28 0A C5 3E 04 00 00 9B");
    due.clear();
    frame(20); // data again: the link stays as judged until the next tick
    ASSERT_TRUE(due.empty());
    tick(); // the reading before the link's return goes first
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].temperature, "20.0000");
    EXPECT_EQ(due[0].link, ui::LinkState::Timeout);
    EXPECT_EQ(due[1].link, ui::LinkState::Ok);
    EXPECT_TRUE(due[1].change);
}

TEST_F(SamplerTest, AnIntervalOfZeroKeepsEveryReading) {
    Sampler every{ms(0)};
    startOn(3);
    std::vector<Sample> all;
    // This sampler is not registered as an observer, so events are passed on by hand; the load
    // comes first to get the start-up sample out of the way.
    every.afterEvent(m, app::MonitorEvent::Load, moment(), all);
    all.clear();
    for (int i = 0; i < 5; ++i) {
        receive(At(25, i));
        every.afterEvent(m, app::MonitorEvent::Receive, moment(), all);
    }
    ASSERT_EQ(all.size(), 5u);
    // The fifth reading has i = 4 sixteenths: 25 + 4/16 = 25.25.
    EXPECT_EQ(all[4].temperature, "25.2500");
}

TEST_F(SamplerTest, ABadChecksumOrAChunkWithoutMarkerIsNoReading) {
    startOn(3);
    due.clear();
    auto chunk = Chunk(At(25));
    chunk[20] ^= 1; // the checksum fails
    port.feed(chunk);
    port.feed(std::vector<std::uint8_t>(60, 0x55));
    // The wait is longer than the one-second interval, so a reading taken from either chunk would
    // come out with the next frame.
    after(ms(5000));
    frame(25); // a new interval begins; nothing of the last one was a reading
    EXPECT_TRUE(due.empty());
}

TEST_F(SamplerTest, TheLinkReportedIsTheOneWhoseCaptionTheWindowShows) {
    const std::string linkDown = "通信中断，系统未联机！";
    const std::string linkError = "通信出错，系统未联机！";
    const std::string untouched = "as before the tick";
    // What each link looks like after a tick. A closed port writes only the status caption;
    // the fault line stays the faults' own.
    const struct {
        ui::LinkState link;
        const std::string& status;
        std::optional<std::string> faultLine;
    } shown[] = {
        {ui::LinkState::Ok, untouched, ""},
        {ui::LinkState::Timeout, linkDown, "接收不到监控数据，通信中断，请检查......"},
        {ui::LinkState::Sync, linkError, "接收数据流出错，无法正常通信，请检查......"},
        {ui::LinkState::Checksum, linkError, "监控实时数据出错，无法正常通信，请检查......"},
        {ui::LinkState::Closed, linkDown, std::nullopt},
    };
    startOn(3);
    // The four bits give the 16 mixes of silence, marker errors, checksum errors and a closed
    // port; 5 is silence with checksum errors on an open port. For mixed faults the test sets no
    // order of its own: the link the sampler reports must be the one whose captions the window
    // chose.
    for (int faults = 0; faults < 16; ++faults) {
        const bool silent = faults & 1, marker = faults & 2, checksum = faults & 4;
        const bool open = (faults & 8) == 0;
        SCOPED_TRACE(std::string(silent ? "silence " : "") + (marker ? "marker " : "") +
                     (checksum ? "checksum " : "") + (open ? "open" : "closed"));
        s.IdleTicks = silent ? 100 : 0;
        s.SyncErrCount = marker ? 8 : 0;
        s.SumErrCount = checksum ? 8 : 0;
        port.setPortOpen(open);
        // Put back each round, so that an Ok link is seen to leave the caption alone and a caption
        // of the round before cannot pass for a new one.
        window.Label3.setCaption(untouched);
        tick();
        ASSERT_TRUE(sampler.link().has_value());
        const auto row = std::find_if(std::begin(shown), std::end(shown),
                                      [&](const auto& r) { return r.link == *sampler.link(); });
        ASSERT_NE(row, std::end(shown));
        EXPECT_EQ(window.Label3.caption(), row->status);
        // Sync and Checksum share a status caption; the fault line is what tells them apart.
        if (row->faultLine) {
            EXPECT_EQ(window.Label8.caption(), *row->faultLine);
        }
    }
}

TEST_F(SamplerTest, ASensorErrorIsAReadingWithoutTemperature) {
    Sampler every{ms(0)};
    startOn(3);
    std::vector<Sample> all;
    every.afterEvent(m, app::MonitorEvent::Load, moment(), all);
    all.clear();
    // The frame still carries 26 degrees beside the error, so the empty temperature below cannot
    // come from an empty frame.
    telemetry::FrameFields fault = At(26);
    fault.sensorStatus = telemetry::kSensorError;
    receive(fault);
    every.afterEvent(m, app::MonitorEvent::Receive, moment(), all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].reading);
    EXPECT_EQ(s.CurTempText, "26.0000") << "the monitor keeps the frame's text";
    EXPECT_EQ(all[0].temperature, "") << "but the window blanks it, and so do the outputs";
    EXPECT_EQ(all[0].sensorStatus, "error");
    ASSERT_TRUE(all[0].lastReading.has_value());
    EXPECT_EQ(all[0].lastReading->temperature, "");
    EXPECT_EQ(all[0].model, "KV2增强型单片机实验板");
}

TEST_F(SamplerTest, EverySampleCarriesTheNewestReadingAndItsTime) {
    startOn(3);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_FALSE(due[0].lastReading.has_value()) << "no reading yet";
    due.clear();
    for (int i = 0; i < 150; ++i) {
        frame(25);
    }
    // Taken before the ticks: the carried reading must keep the time of its frame, not that of the
    // later change.
    const app::Clock::time_point lastFrame = now;
    for (int i = 0; i < 8; ++i) { // eight ticks of silence: the link times out
        tick();
    }
    ASSERT_FALSE(due.empty());
    const Sample& change = due.back();
    EXPECT_EQ(change.link, ui::LinkState::Timeout);
    EXPECT_FALSE(change.reading);
    EXPECT_EQ(change.temperature, "") << "the record's row of a change has no reading of its own";
    ASSERT_TRUE(change.lastReading.has_value());
    EXPECT_EQ(change.lastReading->temperature, "25.0000");
    EXPECT_EQ(change.lastReading->sensorStatus, "ok");
    EXPECT_EQ(change.lastReading->time, lastFrame);
}

TEST_F(SamplerTest, ARefreshRepeatsTheStateWhileNothingElseIsDue) {
    Sampler refreshing{ms(1000), ms(10000)};
    startOn(3);
    std::vector<Sample> all;
    const auto event = [&](app::MonitorEvent e) { refreshing.afterEvent(m, e, moment(), all); };
    event(app::MonitorEvent::Load);
    all.clear();
    for (int i = 0; i < 300; ++i) { // three seconds of readings: one sample a second
        frame(25);
        event(app::MonitorEvent::Receive);
    }
    EXPECT_EQ(all.size(), 3u);
    all.clear();
    for (int i = 0; i < 60; ++i) { // thirty seconds of silence, a tick every 500 ms
        after(ms(500));
        // The timer goes first, so the link is judged before the sampler looks at it.
        window.Timer1.tick();
        event(app::MonitorEvent::Supervision);
    }
    // The last reading, the change to a timeout, then a refresh every ten seconds.
    ASSERT_EQ(all.size(), 4u);
    // The 60 ticks cover 30 s. With the timeout T seconds in, refreshes follow at T + 10 and T +
    // 20, and T + 30 is past the end: two refreshes beside the first two samples.
    EXPECT_TRUE(all[0].reading);
    EXPECT_EQ(all[1].link, ui::LinkState::Timeout);
    EXPECT_TRUE(all[1].change);
    for (const std::size_t i : {2u, 3u}) {
        EXPECT_FALSE(all[i].change);
        EXPECT_FALSE(all[i].reading);
        ASSERT_TRUE(all[i].lastReading.has_value());
        EXPECT_EQ(all[i].lastReading->temperature, "25.0000");
    }
    EXPECT_EQ(all[3].time - all[2].time, ms(10000));
}

TEST_F(SamplerTest, AWallClockSetBackAnHourHoldsNoReadingUp) {
    startOn(3);
    for (int i = 0; i < 150; ++i) {
        frame(25);
    }
    due.clear();
    const app::Clock::time_point before = now;
    // A held reading must come out when its second has elapsed, not when the wall clock has made
    // up the hour.
    now -= std::chrono::hours(1);   // NTP at boot
    for (int i = 0; i < 500; ++i) { // five seconds by the monotonic clock
        frame(25, i % 16);
    }
    ASSERT_GE(due.size(), 4u);
    EXPECT_LE(due.size(), 6u);
    for (const Sample& sample : due) {
        EXPECT_TRUE(sample.reading);
        EXPECT_LT(sample.time, before) << "the times are the wall clock's";
    }
    EXPECT_EQ(due.back().time - due[due.size() - 2].time, ms(1000)) << "still one a second";
}

TEST(UtcText, IsoTimeWithMillisecondsInUtc) {
    using namespace std::chrono;
    EXPECT_EQ(app::UtcText(app::Clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(app::UtcText(app::Clock::time_point(milliseconds(1'798'000'123'456))),
              "2026-12-23T04:28:43.456Z");
    // A leap day in a century year: 2000 divides by 400, so it has a 29 February. 951,782,400 s
    // are 11,016 whole days, which leaves 999 ms after midnight.
    EXPECT_EQ(app::UtcText(app::Clock::time_point(milliseconds(951'782'400'999))),
              "2000-02-29T00:00:00.999Z");
}

} // namespace
} // namespace thermavik::outputs
