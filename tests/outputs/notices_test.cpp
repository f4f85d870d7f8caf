#include "outputs/notices.h"

#include "outputs_fixture.h"
#include "telemetry/frame.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thermavik::outputs {
namespace {

using ms = std::chrono::milliseconds;

// One run of the monitor with the notices following it; a run a row of the table. Unless told
// otherwise, each state is told at once.
class NoticeRun : public testing::OutputsFixture {
public:
    explicit NoticeRun(NoticeRules rules = {app::kDefaultHysteresis, ms(0)})
        : notices([this](const Notice& n) { told.push_back(n); }, core::English, rules, clocks) {
        app.observe(notices);
    }
    void TestBody() override {}

    using OutputsFixture::app;
    using OutputsFixture::comRs;
    using OutputsFixture::frame;
    using OutputsFixture::port;
    using OutputsFixture::startOn;
    using OutputsFixture::tick;

    // A chunk whose frame fails its checksum, and one without the frame's marker.
    void badChecksum() {
        std::vector<std::uint8_t> chunk = Chunk(At(25));
        chunk[20] ^= 0x01; // a byte of the sensor ID
        port.feed(chunk);
    }
    void noMarker() { port.feed(std::vector<std::uint8_t>(60, 0x55)); }
    // A frame of a sensor that reports an error, with what its temperature bytes hold.
    void sensorError(int whole, int sixteenths) {
        telemetry::FrameFields f = At(whole, sixteenths);
        f.sensorStatus = telemetry::kSensorError;
        after(ms(10));
        receive(f);
    }
    // Frames of one temperature for a while, one every 250 ms, with the supervision tick every
    // 500 ms; without a temperature, silence.
    void hold(std::optional<int> whole, ms length) {
        for (ms gone{0}; gone < length; gone += ms(250)) {
            after(ms(250));
            if (whole) {
                receive(At(*whole));
            }
            if (gone / ms(250) % 2 == 1) {
                window.Timer1.tick();
            }
        }
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tick();
        }
    }

    std::vector<Notice> told;
    Notices notices;
};

// What a run told: each notice as "title: body", "!" in front of an urgent one.
std::vector<std::string> Texts(const std::vector<Notice>& notices) {
    std::vector<std::string> texts;
    for (const Notice& n : notices) {
        texts.push_back((n.urgent ? "!" : "") + n.title + ": " + n.body);
    }
    return texts;
}

TEST(Notices, EachStartAndEndOfAnAlarmOrALinkFaultIsOneNotice) {
    const std::string high = "!High temperature alarm: 31.0000 ℃, at or above the upper limit of "
                             "30.0000 ℃";
    const std::string low =
        "!Low temperature alarm: 17.5000 ℃, at or below the lower limit of 18.0000 ℃";
    const std::string normal =
        "Temperature normal again: 25.0000 ℃, between the limits of 18.0000 ℃ and 30.0000 ℃";
    const std::string silent = "!Link broken: No data from the board on COM3 for 4 seconds";
    const std::string restored = "Link restored: The board's data arrives on COM3 again";
    const std::string sensor =
        "!Sensor error: The board on COM3 reports an error of its temperature sensor";
    const struct {
        const char* name;
        std::function<void(NoticeRun&)> run;
        std::vector<std::string> notices;
    } cases[] = {
        {"a steady temperature and the ticks between frames",
         [](NoticeRun& t) {
             for (int i = 0; i < 20; ++i) {
                 t.frame(25);
                 t.tick();
             }
         },
         {}},
        {"a high alarm blinking for a while, then normal",
         [](NoticeRun& t) {
             t.frame(31);
             for (int i = 0; i < 20; ++i) {
                 t.frame(31);
                 t.tick();
             }
             t.frame(25);
             t.ticks(3);
         },
         {high, normal}},
        {"the temperature on the upper limit is an alarm",
         [](NoticeRun& t) { t.frame(30); },
         {"!High temperature alarm: 30.0000 ℃, at or above "
          "the upper limit of 30.0000 ℃"}},
        {"high straight to low: one notice, of the low alarm",
         [](NoticeRun& t) {
             t.frame(31);
             t.frame(17, 8);
             t.ticks(4);
             t.frame(25);
         },
         {high, low, normal}},
        {"silence, then frames again",
         [](NoticeRun& t) {
             t.frame(25);
             t.ticks(20); // the fault after 8, then it blinks
             t.frame(25);
             t.ticks(3);
         },
         {silent, restored}},
        {"failing checksums, then good frames",
         [](NoticeRun& t) {
             for (int i = 0; i < 10; ++i) {
                 t.badChecksum();
                 t.tick();
             }
             t.frame(25);
             t.ticks(2);
         },
         {"!Communication error: The frames on COM3 keep failing their checksums", restored}},
        {"lost markers, then good frames",
         [](NoticeRun& t) {
             for (int i = 0; i < 10; ++i) {
                 t.noMarker();
                 t.tick();
             }
             t.frame(25);
             t.ticks(2);
         },
         {"!Communication error: The data on COM3 keeps missing the frame marker", restored}},
        {"an alarm ended by a sensor error: the error, and normal only with a reading again",
         [](NoticeRun& t) {
             t.frame(31);
             t.sensorError(20, 15);
             t.ticks(3);
             t.sensorError(20, 15);
             t.frame(25);
         },
         {high, sensor, normal}},
        {"a sensor error, then a reading in alarm",
         [](NoticeRun& t) {
             t.frame(25);
             t.sensorError(25, 0);
             t.frame(31);
         },
         {sensor, high}},
        {"a reading that flickers at the upper limit is one alarm",
         [](NoticeRun& t) {
             for (int i = 0; i < 40; ++i) {
                 t.frame(29, 15);
                 t.frame(30);
                 t.frame(30, 1);
             }
             t.frame(29, 12); // 29.75: not yet below the limit less 0.25
             t.frame(29, 11);
         },
         {"!High temperature alarm: 30.0000 ℃, at or above the upper limit of 30.0000 ℃",
          "Temperature normal again: 29.6875 ℃, between the limits of 18.0000 ℃ and 30.0000 ℃"}},
        {"silence, then the device gone: one notice for each fault",
         [](NoticeRun& t) {
             t.frame(25);
             t.ticks(10);
             t.port.vanish();
             t.ticks(5);
         },
         {silent, "!Link broken: COM3 is not open"}},
    };
    for (const auto& c : cases) {
        NoticeRun run;
        run.startOn(3);
        EXPECT_TRUE(run.told.empty()) << "a start on an open port tells nothing";
        c.run(run);
        EXPECT_EQ(Texts(run.told), c.notices) << c.name;
    }
}

TEST(Notices, AStateIsToldOnlyOnceItHeldForTheTimeGiven) {
    const std::string high = "!High temperature alarm: 31.0000 ℃, at or above the upper limit of "
                             "30.0000 ℃";
    const std::string normal =
        "Temperature normal again: 25.0000 ℃, between the limits of 18.0000 ℃ and 30.0000 ℃";
    const struct {
        const char* name;
        std::function<void(NoticeRun&)> run;
        std::vector<std::string> notices;
    } cases[] = {
        {"an alarm of 5 s",
         [](NoticeRun& t) {
             t.hold(31, ms(5000));
             t.hold(25, ms(20000));
         },
         {}},
        {"an alarm of 12 s, then normal",
         [](NoticeRun& t) {
             t.hold(31, ms(12000));
             t.hold(25, ms(12000));
         },
         {high, normal}},
        {"an alarm of 12 s, then normal for 8 s, then the alarm again",
         [](NoticeRun& t) {
             t.hold(31, ms(12000));
             t.hold(25, ms(8000));
             t.hold(31, ms(20000));
         },
         {high}},
        {"6 s in alarm, 6 s normal, again and again",
         [](NoticeRun& t) {
             for (int i = 0; i < 5; ++i) {
                 t.hold(31, ms(6000));
                 t.hold(25, ms(6000));
             }
         },
         {}},
        {"a silence of 12 s: a fault of 8 s", [](NoticeRun& t) { t.hold({}, ms(12000)); }, {}},
        {"a silence of 20 s",
         [](NoticeRun& t) {
             t.hold({}, ms(20000));
             t.hold(25, ms(12000));
         },
         {"!Link broken: No data from the board on COM3 for 4 seconds",
          "Link restored: The board's data arrives on COM3 again"}},
    };
    for (const auto& c : cases) {
        NoticeRun run(NoticeRules{});
        run.startOn(3);
        run.hold(25, ms(2000));
        c.run(run);
        EXPECT_EQ(Texts(run.told), c.notices) << c.name;
    }
}

TEST(Notices, AStartOnAPortThatDoesNotOpenIsOneNotice) {
    NoticeRun run;
    run.port.refusedPorts.insert(3);
    testing::WriteBytes(run.comRs(), " 3 \r\n");
    run.app.load();
    run.tick();
    run.tick();
    EXPECT_EQ(Texts(run.told), (std::vector<std::string>{"!Link broken: COM3 is not open"}));

    NoticeRun first;
    first.app.load(); // no ComRs yet: no port at all
    EXPECT_EQ(Texts(first.told), (std::vector<std::string>{"!Link broken: No port is open"}));
}

TEST(Notices, TheirTextsAreTranslated) {
    NoticeRun run;
    std::vector<Notice> told;
    Notices translated(
        [&told](const Notice& n) { told.push_back(n); },
        [](const char* context, const char* source) { return std::string(context) + "|" + source; },
        NoticeRules{app::kDefaultHysteresis, ms(0)});
    run.app.observe(translated);
    run.startOn(3);
    run.frame(31);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, "Notices|High temperature alarm");
    EXPECT_EQ(told[0].body, "Notices|31.0000 ℃, at or above the upper limit of 30.0000 ℃")
        << "the pattern is filled in after its translation";
}

} // namespace
} // namespace thermavik::outputs
