// The monitor without a window, recording and publishing to a real mosquitto broker, while the
// board's reading sits at the upper limit: one alarm in the record, a state message a second.

#include "headless_fixture.h"
#include "support/mqtt_broker.h"

#include <QElapsedTimer>

#include <algorithm>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Received;
using testing::Subscriber;

const std::string kState = "thermavik/280AC53E0400009B/state";

class LimitFlickerTest : public HeadlessTest {};

TEST_F(LimitFlickerTest, AReadingAtTheUpperLimitIsOneRecordedAlarmAndAStateMessageASecond) {
    // 20 s at 192 frames a second: 29.9375 and 30.0000 alternating every 0.75 s (144 frames),
    // and 30 with the last bit's noise.
    std::string flips;
    for (int i = 0; i < 14; ++i) {
        flips += "frames 144 29.9375\nframes 144 30\n";
    }
    const struct {
        const char* name;
        QStringList board;
    } cases[] = {
        {"flips", {"--script", script("flips.txt", flips)}},
        {"noise", {"--temperature", "30", "--noise", "1", "--frames", "3840"}},
    };
    for (const auto& c : cases) {
        Broker broker;
        Subscriber watcher(broker.port());
        Process board, monitor;
        const std::string record = path((std::string(c.name) + ".csv").c_str());
        QElapsedTimer run;
        run.start();
        const QString device = startBoard(board, c.board);
        startMonitor(monitor, device, 5,
                     {"--mqtt", QString::fromStdString(broker.url()), "--record",
                      QString::fromStdString(record)},
                     dir.path());
        ASSERT_TRUE(board.p.waitForFinished(60000)) << c.name;
        monitor.p.terminate();
        ASSERT_TRUE(monitor.p.waitForFinished(10000)) << c.name;
        const double seconds = double(run.elapsed()) / 1000;
        // The monitor's own availability says offline at its clean end.
        ASSERT_TRUE(watcher.waitFor([](const auto& m) {
            return std::any_of(m.begin(), m.end(), [](const auto& message) {
                return message.topic.find("/availability/") != std::string::npos &&
                       message.payload == "offline";
            });
        })) << c.name;

        std::vector<std::string> alarms;
        std::size_t rows = 0;
        for (const std::string& row : Lines(ReadBytes(record))) {
            const auto cells = Cells(row);
            if (cells.size() < 7 || cells[4] == "alarm" || cells[2].empty()) {
                continue; // the header, and the row of the start before the first frame
            }
            ++rows;
            if (alarms.empty() || alarms.back() != cells[4]) {
                alarms.push_back(cells[4]);
            }
        }
        EXPECT_LE(alarms.size(), 2u) << c.name << ": " << ::testing::PrintToString(alarms);
        EXPECT_EQ(alarms.back(), "high") << c.name;
        EXPECT_LE(double(rows), seconds + 5) << c.name << ": a row a second and few changes";
        const std::size_t states = watcher.on(kState).size();
        EXPECT_GE(states, 15u) << c.name;
        EXPECT_LE(double(states), seconds + 2) << c.name << ": at most a message a second";
    }
}

} // namespace
} // namespace thermavik::e2e
