#include "outputs/notices.h"

#include "outputs_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace thermavik::outputs {
namespace {

// One run of the monitor with the notices following it; a run a row of the table.
class NoticeRun : public testing::OutputsFixture {
public:
    NoticeRun() { app.observe(notices); }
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
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tick();
        }
    }

    std::vector<Notice> told;
    Notices notices{[this](const Notice& n) { told.push_back(n); }};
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
    Notices translated([&told](const Notice& n) { told.push_back(n); },
                       [](const char* context, const char* source) {
                           return std::string(context) + "|" + source;
                       });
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
