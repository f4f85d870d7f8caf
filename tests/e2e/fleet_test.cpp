// A lab's worth of boards on one broker: twenty simulated boards, twenty monitors without a
// window and one mosquitto, all on this machine for a minute.

#include "headless_fixture.h"
#include "support/process_cpu.h"

#include <array>
#include <cstdio>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Received;
using testing::Subscriber;

constexpr int kBoards = 20;
constexpr int kRunMs = 60000;

std::string BoardId(int i) {
    char id[17];
    std::snprintf(id, sizeof id, "28F1EE7000%04X%02X", i, 0x5A);
    return id;
}

std::string Spaced(const std::string& compact) {
    std::string text;
    for (std::size_t i = 0; i < compact.size(); i += 2) {
        text += (i ? " " : "") + compact.substr(i, 2);
    }
    return text;
}

using Changes = std::vector<std::string>;

void Follow(Changes& seen, const std::string& alarm, const std::string& link) {
    const std::string state = alarm + "/" + link;
    if (seen.empty() || seen.back() != state) {
        seen.push_back(state);
    }
}

// Whether every state of `part` is in `whole`, in the same order.
bool InOrderWithin(const Changes& part, const Changes& whole) {
    std::size_t at = 0;
    for (const std::string& state : part) {
        while (at < whole.size() && whole[at] != state) {
            ++at;
        }
        if (at++ == whole.size()) {
            return false;
        }
    }
    return true;
}

struct Last {
    std::string temperature;
    std::string time;
};

class FleetTest : public HeadlessTest {};

TEST_F(FleetTest, TwentyBoardsOnOneBrokerDeliverEveryLastReadingAndEveryChange) {
    Broker broker;
    Subscriber watcher(broker.port());
    std::array<Process, kBoards> boards, monitors;
    for (int i = 0; i < kBoards; ++i) {
        // Waves of different periods cross both limits many times; each board also falls
        // silent once for longer than the supervision allows.
        const QString device =
            startBoard(boards[i], {"--sensor-id", QString::fromStdString(BoardId(i)), "--wave",
                                   "14:34", "--wave-period", QString::number(12 + i),
                                   "--silence-after", QString::number(10 + 2 * i), "--silence-for",
                                   "5", "--seed", QString::number(i + 1)});
        startMonitor(monitors[i], device, 1 + i % 16,
                     {"--mqtt", QString::fromStdString(broker.url()), "--record",
                      QString::fromStdString(path(("r" + std::to_string(i) + ".csv").c_str()))},
                     dir.path());
    }

    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kRunMs) {
        for (int i = 0; i < kBoards; ++i) {
            ASSERT_EQ(monitors[i].p.state(), QProcess::Running) << i << ": " << monitors[i].said();
            ASSERT_EQ(boards[i].p.state(), QProcess::Running) << i;
        }
        QThread::msleep(500);
    }
    double monitorCpu = 0;
    double boardCpu = 0;
    for (int i = 0; i < kBoards; ++i) {
        monitorCpu += testing::ProcessCpuSeconds(monitors[i].p.processId());
        boardCpu += testing::ProcessCpuSeconds(boards[i].p.processId());
    }
    const double brokerCpu = testing::ProcessCpuSeconds(broker.pid());
    const double seconds = double(clock.elapsed()) / 1000;
    std::printf("fleet of %d for %.1f s: cpu %.2f s monitors, %.2f s boards, %.2f s broker "
                "(%.1f%% of one core in all; the broker's share of the monitors' and its own "
                "%.1f%%)\n",
                kBoards, seconds, monitorCpu, boardCpu, brokerCpu,
                100 * (monitorCpu + boardCpu + brokerCpu) / seconds,
                100 * brokerCpu / (monitorCpu + brokerCpu));
    std::fflush(stdout);

    for (Process& m : monitors) {
        ::kill(pid_t(m.p.processId()), SIGTERM);
    }
    for (int i = 0; i < kBoards; ++i) {
        ASSERT_TRUE(monitors[i].p.waitForFinished(15000)) << i;
        EXPECT_EQ(monitors[i].p.exitCode(), 0) << i << ": " << monitors[i].said();
    }
    auto offline = [](const std::vector<Received>& m, const std::string& id) {
        const std::string topic = "thermavik/" + id + "/availability/";
        for (auto r = m.rbegin(); r != m.rend(); ++r) {
            if (r->topic.rfind(topic, 0) == 0 && !r->payload.empty()) { // said, then cleared
                return r->payload == "offline";
            }
        }
        return false;
    };
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) {
        for (int i = 0; i < kBoards; ++i) {
            if (!offline(m, BoardId(i))) {
                return false;
            }
        }
        return true;
    }));

    const auto messages = watcher.messages();
    for (int i = 0; i < kBoards; ++i) {
        const std::string id = BoardId(i);
        Changes recorded, published;
        Last inRecord, sent;
        for (const std::string& row :
             Lines(ReadBytes(path(("r" + std::to_string(i) + ".csv").c_str())))) {
            const auto cells = Cells(row);
            if (cells.size() < 7 || cells[2].empty() || cells[4] == "alarm") {
                continue; // the header, and the rows before the first frame named the board
            }
            Follow(recorded, cells[4], cells[5]);
            if (!cells[1].empty()) {
                inRecord = {cells[1], cells[0]};
            }
        }
        for (const Received& r : messages) {
            if (r.topic != "thermavik/" + id + "/state") {
                continue;
            }
            EXPECT_EQ(Field(r.payload, "sensor_id"), Spaced(id));
            Follow(published, Field(r.payload, "alarm"), Field(r.payload, "link"));
            if (Field(r.payload, "reading") == "true") {
                sent = {Field(r.payload, "temperature"), Field(r.payload, "time")};
            }
        }
        // Crossing both limits and the silence give at least these.
        EXPECT_GE(recorded.size(), 5u) << id;
        // The state goes at most once a second, the newest each time: two changes within a
        // second (a silence's end brings the link and the alarm) may be published as one.
        EXPECT_TRUE(InOrderWithin(published, recorded)) << id;
        EXPECT_GE(published.size() + 2, recorded.size()) << id;
        ASSERT_FALSE(published.empty()) << id;
        EXPECT_EQ(published.back(), recorded.back()) << id;
        EXPECT_FALSE(sent.temperature.empty()) << id;
        EXPECT_EQ(sent.temperature, inRecord.temperature) << id;
        EXPECT_LE(std::abs(UtcMs(sent.time) - UtcMs(inRecord.time)), 1000) << id;
    }
}

} // namespace
} // namespace thermavik::e2e
