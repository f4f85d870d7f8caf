#include "outputs/link_quality.h"

#include "outputs_fixture.h"
#include "support/json_reader.h"

#include <optional>
#include <vector>

namespace thermavik::outputs {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Count = LinkQuality::Count;

// A stretch of the link: frames at a steady rate, and errors spread evenly over it.
struct Stretch {
    int seconds;
    int framesPerSecond;
    int checksumErrors = 0;
    int syncErrors = 0;
};

// The stretches played on a simulated clock, oldest first, and the figures at their end.
LinkQualityFigures Play(const std::vector<Stretch>& stretches, ui::LinkState link) {
    LinkQuality quality;
    app::SteadyClock::time_point start{seconds(1000)};
    struct Event {
        app::SteadyClock::time_point at;
        Count what;
    };
    std::vector<Event> events;
    for (const Stretch& s : stretches) {
        const app::SteadyClock::duration length = seconds(s.seconds);
        const auto spread = [&](int n, Count what) {
            for (int i = 0; i < n; ++i) {
                events.push_back({start + (length * (2 * i + 1)) / (2 * n), what});
            }
        };
        spread(s.framesPerSecond * s.seconds, Count::Frame);
        spread(s.checksumErrors, Count::ChecksumError);
        spread(s.syncErrors, Count::SyncError);
        start += length;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    for (const Event& e : events) {
        quality.count(e.what, e.at);
    }
    return quality.figures(start, link);
}

TEST(LinkQuality, CountsFramesAndErrorsAndJudgesALinkThatDegradesBeforeItFails) {
    const Stretch clean{60, 20};
    const struct {
        const char* name;
        std::vector<Stretch> stretches;
        ui::LinkState link;
        double framesPerSecond;
        long checksumErrors, syncErrors;
        std::optional<double> sinceReading;
        bool degrading;
    } cases[] = {
        {"nothing yet", {}, ui::LinkState::Ok, 0, 0, 0, std::nullopt, false},
        {"a clean link", {clean, clean}, ui::LinkState::Ok, 20, 0, 0, 0.025, false},
        {"a burst of checksum errors",
         {clean, {1, 14, 6}, {5, 20}},
         ui::LinkState::Ok,
         19.4,
         6,
         0,
         0.025,
         true},
        {"the burst a minute later",
         {clean, {1, 14, 6}, clean},
         ui::LinkState::Ok,
         20,
         0,
         0,
         0.025,
         false},
        {"errors rising slowly",
         {{60, 20, 0, 1}, {60, 20, 1, 1}, {60, 20, 2, 2}},
         ui::LinkState::Ok,
         20,
         2,
         2,
         0.025,
         true},
        {"errors steady",
         {{60, 20, 2, 2}, {60, 20, 2, 2}, {60, 20, 2, 2}},
         ui::LinkState::Ok,
         20,
         2,
         2,
         0.025,
         false},
        {"errors rising below the floor",
         {clean, {60, 20, 1, 1}},
         ui::LinkState::Ok,
         20,
         1,
         1,
         0.025,
         false},
        {"frames falling on a sound link",
         {clean, {10, 6}},
         ui::LinkState::Ok,
         6,
         0,
         0,
         1.0 / 12,
         true},
        {"frames falling on a link in fault",
         {clean, {10, 6}},
         ui::LinkState::Sync,
         6,
         0,
         0,
         1.0 / 12,
         false},
        {"a silent board", {clean, {6, 0}}, ui::LinkState::Timeout, 8, 0, 0, 6.025, false},
        {"a silent board not yet judged",
         {clean, {3, 0}},
         ui::LinkState::Ok,
         14,
         0,
         0,
         3.025,
         false},
    };
    for (const auto& c : cases) {
        const LinkQualityFigures q = Play(c.stretches, c.link);
        EXPECT_NEAR(q.framesPerSecond, c.framesPerSecond, 0.15) << c.name;
        EXPECT_EQ(q.checksumErrorsPerMinute, c.checksumErrors) << c.name;
        EXPECT_EQ(q.syncErrorsPerMinute, c.syncErrors) << c.name;
        EXPECT_EQ(q.secondsSinceReading.has_value(), c.sinceReading.has_value()) << c.name;
        if (q.secondsSinceReading && c.sinceReading) {
            EXPECT_NEAR(*q.secondsSinceReading, *c.sinceReading, 0.001) << c.name;
        }
        EXPECT_EQ(q.degrading, c.degrading) << c.name;
    }
}

TEST(LinkQuality, ALongSilenceEmptiesTheWindow) {
    LinkQuality quality;
    const app::SteadyClock::time_point start{seconds(50)};
    for (int i = 0; i < 100; ++i) {
        quality.count(Count::ChecksumError, start + milliseconds(10 * i));
    }
    const app::SteadyClock::time_point later = start + std::chrono::hours(3);
    quality.count(Count::Frame, later);
    const LinkQualityFigures q = quality.figures(later + milliseconds(500), ui::LinkState::Ok);
    EXPECT_EQ(q.checksumErrorsPerMinute, 0);
    EXPECT_NEAR(q.framesPerSecond, 0.1, 0.01); // one frame in the window
    EXPECT_NEAR(*q.secondsSinceReading, 0.5, 0.001);
}

TEST(LinkQuality, WritesItsFiguresUnderTheirNamesToATenth) {
    std::string out = "{";
    app::JsonWriter j(out);
    WriteLinkQuality(j, {19.94, 2, 3, 0.1234, true});
    out += '}';
    const testing::Json q = testing::ParseJson(out)["link_quality"];
    EXPECT_EQ(q.members.size(), 5u);
    EXPECT_DOUBLE_EQ(q["frames_per_second"].number, 19.9);
    EXPECT_DOUBLE_EQ(q["checksum_errors_per_minute"].number, 2);
    EXPECT_DOUBLE_EQ(q["sync_errors_per_minute"].number, 3);
    EXPECT_DOUBLE_EQ(q["seconds_since_reading"].number, 0.1);
    EXPECT_TRUE(q["degrading"].boolean);
    out = "{";
    app::JsonWriter again(out);
    WriteLinkQuality(again, {});
    out += '}';
    EXPECT_EQ(out, "{\"link_quality\":{\"frames_per_second\":0,\"checksum_errors_per_minute\":0,"
                   "\"sync_errors_per_minute\":0,\"seconds_since_reading\":null,"
                   "\"degrading\":false}}");
}

// The monitor's own events, through its receiver, decoder and supervision.
class LinkQualityFollowing : public testing::OutputsFixture {
protected:
    LinkQuality quality;
    struct Follower : app::MonitorObserver {
        LinkQualityFollowing* t;
        explicit Follower(LinkQualityFollowing* test) : t(test) {}
        void afterEvent(const core::Monitor& m, app::MonitorEvent event) override {
            t->quality.follow(m, event, t->steady);
        }
    } follower{this};
    void SetUp() override { app.observe(follower); }

    void badChecksum() {
        std::vector<std::uint8_t> chunk = Chunk(At(25));
        chunk[20] ^= 0x01; // a byte of the sensor ID
        after(ms(10));
        port.feed(chunk);
    }
    void noMarker() {
        after(ms(10));
        port.feed(std::vector<std::uint8_t>(60, 0x55));
    }
};

TEST_F(LinkQualityFollowing, TakesFramesAndErrorsFromTheMonitorsCounters) {
    startOn(3);
    for (int i = 0; i < 5; ++i) {
        frame(25);
    }
    badChecksum();
    badChecksum();
    frame(25);
    badChecksum(); // counted from zero again after the good frame
    noMarker();
    noMarker();
    frame(25); // begins with the marker: the marker count falls back to zero
    noMarker();
    after(ms(300));
    const LinkQualityFigures q = quality.figures(steady);
    EXPECT_EQ(q.checksumErrorsPerMinute, 3);
    EXPECT_EQ(q.syncErrorsPerMinute, 3);
    EXPECT_NEAR(*q.secondsSinceReading, 0.31, 0.001);
    EXPECT_NEAR(q.framesPerSecond, 7, 0.001); // seven frames in the first second
    EXPECT_TRUE(q.degrading);                 // six errors where there were none
}

} // namespace
} // namespace thermavik::outputs
