// Twenty boards' monitors on a three-node RabbitMQ cluster, each given the list of the three
// nodes starting on a different one, and a wall view subscribed on the last node. The first
// node is killed mid-run: the monitors on it move on, and the wall view misses no change.

#include "headless_fixture.h"
#include "support/rabbit_cluster.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <set>

namespace thermavik::e2e {
namespace {

using testing::RabbitCluster;
using testing::Received;
using testing::Subscriber;

constexpr int kBoards = 20;
constexpr int kKilled = 0;   // the node killed mid-run
constexpr int kWallNode = 2; // where the wall view subscribes
constexpr int kBeforeMs = 20000;
constexpr int kAfterMs = 20000;
constexpr long long kBackWithinMs = 10000;

std::string BoardId(int i) {
    char id[17];
    std::snprintf(id, sizeof id, "28C1A57000%04X%02X", i, 0x3C);
    return id;
}

std::string StateTopic(int i) {
    return "thermavik/" + BoardId(i) + "/state";
}

using Alarms = std::vector<std::string>;

void Follow(Alarms& seen, const std::string& alarm) {
    if (!alarm.empty() && (seen.empty() || seen.back() != alarm)) {
        seen.push_back(alarm);
    }
}

// A message that a dying node had passed on but not acknowledged comes again through the next
// one: each state (its own time) counts once.
Alarms Published(const std::vector<Received>& messages, int board) {
    Alarms seen;
    std::set<std::string> payloads;
    for (const Received& r : messages) {
        if (r.topic == StateTopic(board) && payloads.insert(r.payload).second) {
            Follow(seen, Field(r.payload, "alarm"));
        }
    }
    return seen;
}

// The alarm changes of the record, each with how long it held (the last one: for ever).
struct Recorded {
    Alarms all;
    Alarms held; // the changes that held for a second at least, and the last one
};

Recorded Record(const std::string& record) {
    std::vector<std::pair<std::string, long long>> changes;
    for (const std::string& row : Lines(record)) {
        const auto cells = Cells(row);
        if (cells.size() >= 7 && !cells[2].empty() && cells[4] != "alarm" &&
            (changes.empty() || changes.back().first != cells[4])) {
            changes.emplace_back(cells[4], UtcMs(cells[0]));
        }
    }
    Recorded r;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        r.all.push_back(changes[k].first);
        if (k + 1 == changes.size() || changes[k + 1].second - changes[k].second >= 1000) {
            r.held.push_back(changes[k].first);
        }
    }
    return r;
}

// Whether every state of `part` is in `whole`, in the same order.
bool InOrderWithin(const Alarms& part, const Alarms& whole) {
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

long long WallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The first node given to monitor `i`, then the others in turn.
int FirstNode(int i) {
    return i % RabbitCluster::kNodes;
}

class ClusterTest : public HeadlessTest {
protected:
    std::string brokers(const RabbitCluster& cluster, int i) const {
        std::string url = "mqtt://";
        for (int k = 0; k < RabbitCluster::kNodes; ++k) {
            url += (k ? "," : "") + cluster.endpoint((FirstNode(i) + k) % RabbitCluster::kNodes);
        }
        return url + "/thermavik";
    }
    std::string record(int i) const { return path(("r" + std::to_string(i) + ".csv").c_str()); }

    // How long after `sinceMs` each moved board's state, of a time after it, reached the wall.
    std::map<int, long long> backAfter(const Subscriber& wall, long long sinceMs) const {
        std::map<int, long long> back;
        Eventually(
            [&] {
                const auto messages = wall.messages();
                for (int i = 0; i < kBoards; ++i) {
                    if (FirstNode(i) != kKilled || back.count(i)) {
                        continue;
                    }
                    for (const Received& r : messages) {
                        if (r.topic == StateTopic(i) && UtcMs(Field(r.payload, "time")) > sinceMs) {
                            back[i] = WallMs() - sinceMs;
                            break;
                        }
                    }
                }
                return back.size() == std::size_t((kBoards + 2) / 3);
            },
            int(2 * kBackWithinMs));
        return back;
    }

    void startFleet(const RabbitCluster& cluster) {
        for (int i = 0; i < kBoards; ++i) {
            // Waves of different periods cross both limits every few seconds.
            const QString device =
                startBoard(boards_[i], {"--sensor-id", QString::fromStdString(BoardId(i)), "--wave",
                                        "14:34", "--wave-period", QString::number(10 + i % 7),
                                        "--seed", QString::number(i + 1)});
            startMonitor(monitors_[i], device, 1 + i % 16,
                         {"--mqtt", QString::fromStdString(brokers(cluster, i)), "--record",
                          QString::fromStdString(record(i))},
                         dir.path());
        }
    }
    void expectRunning() const {
        for (int i = 0; i < kBoards; ++i) {
            EXPECT_EQ(monitors_[i].p.state(), QProcess::Running)
                << i << ": " << monitors_[i].said();
            EXPECT_EQ(boards_[i].p.state(), QProcess::Running) << i;
        }
    }
    void endMonitors() {
        for (Process& m : monitors_) {
            ::kill(pid_t(m.p.processId()), SIGTERM);
        }
        for (int i = 0; i < kBoards; ++i) {
            ASSERT_TRUE(monitors_[i].p.waitForFinished(15000)) << i;
            EXPECT_EQ(monitors_[i].p.exitCode(), 0) << i << ": " << monitors_[i].said();
        }
    }

    // The state goes at most once a second, the newest each time: a change that held for
    // less (two frames that arrived together after a delay of the machine) may be published
    // with the next. Every other one reaches the wall, in order, and the last state too.
    bool delivered(const std::vector<Received>& m, int i) const {
        const Recorded r = Record(ReadBytes(record(i)));
        const Alarms published = Published(m, i);
        return !r.all.empty() && !published.empty() && InOrderWithin(r.held, published) &&
               InOrderWithin(published, r.all) && published.back() == r.all.back();
    }
    void expectEveryChangeOnTheWall(const Subscriber& wall, const RabbitCluster& cluster) const {
        (void)wall.waitFor([&](const auto& m) {
            for (int i = 0; i < kBoards; ++i) {
                if (!delivered(m, i)) {
                    return false;
                }
            }
            return true;
        });
        std::size_t changes = 0;
        std::size_t brief = 0;
        const std::string move = "moved from " + cluster.endpoint(kKilled) + " to " +
                                 cluster.endpoint((kKilled + 1) % RabbitCluster::kNodes);
        for (int i = 0; i < kBoards; ++i) {
            const Recorded r = Record(ReadBytes(record(i)));
            changes += r.all.size();
            brief += r.all.size() - r.held.size();
            EXPECT_GE(r.held.size(), 8u) << i;
            EXPECT_TRUE(delivered(wall.messages(), i))
                << i << ": published " << ::testing::PrintToString(Published(wall.messages(), i))
                << ", recorded " << ::testing::PrintToString(r.all);
            EXPECT_EQ(Occurrences(monitors_[i].said(), move), FirstNode(i) == kKilled ? 1 : 0)
                << i << ": " << monitors_[i].said();
        }
        std::printf("%zu alarm changes recorded, %zu of them held for less than a second\n",
                    changes, brief);
    }

private:
    std::array<Process, kBoards> boards_, monitors_;
};

TEST_F(ClusterTest, AWallViewOnAnotherNodeGetsEveryChangeWhenTheMonitorsNodeDies) {
    if (!RabbitCluster::Installed()) {
        GTEST_SKIP() << "RabbitMQ is not installed in /usr/lib/rabbitmq";
    }
    RabbitCluster cluster;
    QElapsedTimer formed;
    formed.start();
    ASSERT_TRUE(cluster.start());
    std::printf("3 RabbitMQ nodes clustered in %.1f s\n", double(formed.elapsed()) / 1000);
    Subscriber wall(cluster.mqttPort(kWallNode));
    startFleet(cluster);
    QThread::msleep(kBeforeMs);
    expectRunning();

    const long long killedAt = WallMs();
    cluster.kill(kKilled);
    const std::map<int, long long> back = backAfter(wall, killedAt);
    long long latest = 0;
    for (const auto& [board, ms] : back) {
        latest = std::max(latest, ms);
    }
    std::printf("%zu monitors moved off the killed node; the last published again on another "
                "node %.1f s after the kill\n",
                back.size(), double(latest) / 1000);
    EXPECT_EQ(back.size(), std::size_t((kBoards + 2) / 3));
    EXPECT_LE(latest, kBackWithinMs);
    QThread::msleep(kAfterMs);
    expectRunning();

    endMonitors();
    expectEveryChangeOnTheWall(wall, cluster);
}

} // namespace
} // namespace thermavik::e2e
