// A reading that sits at the upper limit, as a real sensor there does, followed by every
// output: the notices, the record and the messages judge one settled alarm, and the state
// goes to the broker at most once a second.

#include "outputs/notices.h"
#include "outputs/publisher.h"
#include "outputs/record.h"

#include "outputs_fixture.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace thermavik::outputs {
namespace {

using ms = std::chrono::milliseconds;

// A broker session that the test keeps up; it notes when each state message was handed over.
class NotingSession : public BrokerSession {
public:
    explicit NotingSession(const app::SteadyClock::time_point& steady) : steady_(steady) {}
    void start(const MqttMessage&) override {}
    int publish(const MqttMessage& m) override {
        if (m.topic.ends_with("/state")) {
            states.push_back(steady_);
        }
        return ++lastId;
    }
    void stop() override {}
    void keepUp() {
        if (!up) {
            up = true;
            onConnected();
        }
        for (; acked < lastId; ++acked) {
            onDelivered(acked + 1);
        }
    }

    std::vector<app::SteadyClock::time_point> states;

private:
    const app::SteadyClock::time_point& steady_;
    bool up = false;
    int lastId = 0, acked = 0;
};

class FlickerRun : public testing::OutputsFixture {
public:
    FlickerRun() {
        app.observe(notices);
        app.observe(recorder);
        app.observe(publisher);
    }
    void TestBody() override {}

    // Frames for 20 s, one every 10 ms, with the supervision tick every 500 ms; `sixteenths`
    // gives the temperature of the frame at a time since the start.
    void run(const std::function<int(ms)>& sixteenths) {
        startOn(3);
        for (ms t{0}; t < ms(20000); t += ms(10)) {
            after(ms(10));
            const int v = sixteenths(t);
            receive(At(v / 16, v % 16));
            if (t % ms(500) == ms(0)) {
                window.Timer1.tick();
            }
            if (session) {
                session->keepUp();
            }
        }
    }

    // The changes of alarm the record's rows show.
    int recordedChanges() const {
        int changes = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            changes += Field(rows[i], 4) != Field(rows[i - 1], 4);
        }
        return changes;
    }
    static std::string Field(const std::string& row, int n) {
        std::size_t from = 0;
        for (int i = 0; i < n; ++i) {
            from = row.find(',', from) + 1;
        }
        return row.substr(from, row.find(',', from) - from);
    }

    std::vector<Notice> told;
    Notices notices{[this](const Notice& n) { told.push_back(n); }, core::English, NoticeRules{},
                    clocks};
    std::vector<std::string> rows;
    Recorder recorder{"r.csv",
                      [this](std::string_view line) {
                          rows.emplace_back(line);
                          return std::string();
                      },
                      ms(1000), clocks};
    NotingSession* session = nullptr;
    Publisher publisher{ParseBrokerUrl("mqtt://h/lab").address, "0.1.0", "lab-pc-4711",
                        [this](const std::string&) {
                            auto made = std::make_unique<NotingSession>(steady);
                            session = made.get();
                            return made;
                        },
                        clocks};
};

TEST(LimitFlicker, AReadingAtTheUpperLimitIsOneAlarmInEveryOutput) {
    constexpr int kLimit = 30 * 16;
    std::mt19937 random(29);
    const struct {
        const char* name;
        std::function<int(ms)> sixteenths;
    } cases[] = {
        {"29.9375 and 30.0000, alternating every 0.75 s",
         [](ms t) { return t / ms(750) % 2 == 0 ? kLimit - 1 : kLimit; }},
        {"30 °C with noise in the last bit",
         [&random](ms) { return kLimit - 1 + int(random() % 3); }},
    };
    for (const auto& c : cases) {
        FlickerRun flicker;
        flicker.run(c.sixteenths);
        EXPECT_EQ(flicker.told.size(), 1u) << c.name;
        EXPECT_EQ(flicker.told.front().title, "High temperature alarm") << c.name;
        EXPECT_EQ(flicker.recordedChanges(), 1) << c.name;
        EXPECT_LE(flicker.rows.size(), 23u) << c.name << ": a row a second and the changes";
        ASSERT_NE(flicker.session, nullptr);
        const auto& states = flicker.session->states;
        EXPECT_GE(states.size(), 18u) << c.name;
        int tooSoon = 0;
        for (std::size_t i = 1; i < states.size(); ++i) {
            tooSoon += states[i] - states[i - 1] < ms(1000);
        }
        EXPECT_EQ(tooSoon, 0) << c.name << ": of " << states.size() << " state messages";
    }
}

} // namespace
} // namespace thermavik::outputs
