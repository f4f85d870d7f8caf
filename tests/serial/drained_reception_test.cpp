// A port drained on a timer against one woken at every write of the board: the same handler
// calls, with the same bytes, and the same window, on streams that resynchronise, fail their
// checksums, flush and fall silent.

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "serial/memory_comm_port.h"
#include "serial/read_ahead.h"
#include "support/board_writes.h"
#include "support/files.h"
#include "telemetry/frame.h"
#include "ui/timer_runner.h"

#include <gtest/gtest.h>

#include <iostream>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace thermavik::serial {
namespace {

using testing::Bytes;
using testing::DrainedStreams;
using testing::Frame;
using testing::Micros;
using testing::Stream;
using testing::StreamCase;
using testing::TempDir;
using testing::Write;
using testing::WriteBytes;

// The window's timers on a simulated clock: a timer is due an interval after it was last
// started, and again every interval.
class SimulatedClock : public ui::TimerClock {
public:
    void start(std::size_t timer, int intervalMs) override {
        interval_[timer] = Micros(intervalMs) * 1000;
        due_[timer] = now + interval_[timer];
    }
    void stop(std::size_t timer) override { due_.erase(timer); }
    // The timer due first and when; nothing when none runs.
    std::optional<std::pair<Micros, std::size_t>> next() const {
        std::optional<std::pair<Micros, std::size_t>> first;
        for (const auto& [timer, at] : due_) {
            if (!first || at < first->first) {
                first = std::pair{at, timer};
            }
        }
        return first;
    }
    void ticked(std::size_t timer) { due_[timer] += interval_[timer]; }
    Micros now = 0;

private:
    std::map<std::size_t, Micros> due_;
    std::map<std::size_t, Micros> interval_;
};

// The monitor on the port of the memory driver, its timers run by the program's own timer
// runner on a simulated clock as the event loop runs them; a drained port drains every
// `drainMs` and before each tick, the short timers ticking between the chunks of a drain.
class SimulatedRun {
public:
    explicit SimulatedRun(int drainMs) : drainMs_(drainMs) {
        WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        port.setDrained(drainMs > 0);
        port.betweenChunks = [this](int ms) { core::TickTimersWithin(window, ms); };
        if (drainMs > 0) {
            timers_.beforeTick = [this] { port.drain(); };
        }
        app.afterEvent = [this] { timers_.sync(); };
        app.observe(recorder_);
        app.load();
    }

    // The events the handlers saw, each with its bytes and every caption after it.
    std::vector<std::string> run(const std::vector<Write>& writes, Micros tailMs = 1000) {
        const Micros end = (writes.empty() ? 0 : writes.back().at) + tailMs * 1000;
        std::size_t next = 0;
        Micros drainAt = drainMs_ * 1000;
        for (;;) {
            timers_.sync();
            const Micros writeAt = next < writes.size() ? writes[next].at : end;
            const auto due = clock_.next();
            const Micros timerAt = due ? due->first : std::numeric_limits<Micros>::max();
            const Micros now = std::min({writeAt, timerAt, drainMs_ > 0 ? drainAt : end, end});
            clock_.now = now;
            if (now >= end) {
                break;
            }
            if (now == writeAt && next < writes.size()) {
                port.feed(writes[next++].bytes);
            } else if (now == timerAt) {
                clock_.ticked(due->second);
                timers_.tick(due->second);
            } else {
                port.drain();
                drainAt += drainMs_ * 1000;
            }
        }
        return recorder_.events;
    }

    long readings() const { return recorder_.readings; }

    TempDir dir;
    core::MainWindow window;
    MemoryCommPort port;
    core::RecordingDesktop desktop;
    app::MonitorApp app{window, port, desktop, dir.path() / "ComRs"};

private:
    struct Recorder : app::MonitorObserver {
        explicit Recorder(const core::MainWindow& w) : window(w) {}
        void afterEvent(const core::Monitor& m, app::MonitorEvent event) override {
            std::ostringstream line;
            line << int(event) << ':';
            if (event == app::MonitorEvent::Receive) {
                for (const std::uint8_t b : m.state.RxBytes) {
                    line << int(b) << ',';
                }
                readings += m.chunkGaveReading ? 1 : 0;
            }
            for (const core::Control* c : window.controls()) {
                if (c->kind() == core::ControlKind::Label) {
                    line << '|' << static_cast<const core::Label*>(c)->caption();
                }
            }
            events.push_back(line.str());
        }
        const core::MainWindow& window;
        std::vector<std::string> events;
        long readings = 0;
    };

    int drainMs_;
    SimulatedClock clock_;
    ui::TimerRunner timers_{window, clock_};
    Recorder recorder_{window};
};

TEST(DrainedReceptionTest, TheHandlersSeeWhatAPortWokenAtEveryWriteShows) {
    for (const StreamCase& c : DrainedStreams()) {
        for (const int drainMs : {20, 50, 250}) {
            SimulatedRun woken(0);
            SimulatedRun drained(drainMs);
            const auto expected = woken.run(c.stream.writes);
            const auto seen = drained.run(c.stream.writes);
            ASSERT_GT(woken.readings(), 0) << c.name;
            for (std::size_t i = 0; i < std::min(seen.size(), expected.size()); ++i) {
                ASSERT_EQ(seen[i], expected[i])
                    << c.name << ", drained every " << drainMs << " ms, event " << i;
            }
            ASSERT_EQ(seen.size(), expected.size()) << c.name << ", drained every " << drainMs;
        }
    }
}

TEST(DrainedReceptionTest, AGlitchyStreamLosesNoMoreReadingsThanAPortWokenAtEveryWrite) {
    std::mt19937 random(7);
    Stream stream;
    for (int i = 0; i < 4000; ++i) {
        switch (random() % 50) {
        case 0:
            stream.add(Bytes(1 + random() % 9, 0x33)); // stray bytes
            break;
        case 1:
            stream.dropped(1 + random() % 4);
            break;
        case 2:
            stream.frames(1, true);
            break;
        case 3:
            stream.add(Bytes(60, 0x44)); // a burst of noise
            break;
        default:
            stream.frames(1);
        }
    }
    SimulatedRun woken(0);
    SimulatedRun drained(50);
    woken.run(stream.writes);
    drained.run(stream.writes);
    EXPECT_GT(woken.readings(), 1500);
    EXPECT_GE(drained.readings(), woken.readings());
    std::cout << "readings: woken at every write " << woken.readings() << ", drained "
              << drained.readings() << "\n";
}

// The flush drops the stale rest of a write and keeps a whole frame that already waits, woken
// at every write as drained.
TEST(DrainedReceptionTest, AFlushKeepsAWholeFrameThatWaitsInEveryMode) {
    for (const int drainMs : {0, 50}) {
        SimulatedRun run(drainMs);
        const std::vector<std::string> events = run.run(testing::BurstWithAWholeFrame().writes);
        EXPECT_TRUE(std::any_of(
            events.begin(), events.end(),
            [](const std::string& e) { return e.find("|22.0000|") != std::string::npos; }))
            << "drained every " << drainMs << " ms";
    }
}

TEST(ReadAheadTest, AFlushDropsWhatWasReadUpToTheNextWritesStart) {
    struct Row {
        std::string readAhead;
        std::string left;
    } rows[] = {
        {"ail of a frameSTARTnextSTART", "STARTnextSTART"},
        {"STARTnext", "STARTnext"},
        {"only a tail", ""},
        {"a tail and half a STA", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        ReadAhead input("START");
        input.append(reinterpret_cast<const std::uint8_t*>(row.readAhead.data()),
                     row.readAhead.size());
        input.dropBrokenWrite();
        std::string left(input.size(), '\0');
        input.take(reinterpret_cast<std::uint8_t*>(left.data()), left.size());
        EXPECT_EQ(left, row.left) << row.readAhead;
    }
}

TEST(ReadAheadTest, AChunkIsHandedOverAtATimeWithTheTimeBetweenChunks) {
    ReadAhead input;
    const Bytes bytes(150, 1);
    input.append(bytes.data(), bytes.size());
    std::vector<std::string> calls;
    HandOver(
        input, 60, 10,
        [&] {
            std::uint8_t chunk[60];
            input.take(chunk, 60);
            calls.push_back("chunk");
            return true;
        },
        [&](int ms) { calls.push_back("between " + std::to_string(ms)); });
    EXPECT_EQ(calls, (std::vector<std::string>{"chunk", "between 10", "chunk", "between 10"}));
    EXPECT_EQ(core::LineMilliseconds(core::ParseLineSettings("57600,N,8,1"), 60), 10);
    EXPECT_EQ(input.size(), 30u);
    // A handler that takes nothing ends the hand-over.
    int raised = 0;
    input.append(bytes.data(), bytes.size());
    HandOver(input, 60, 10,
             [&] {
                 ++raised;
                 return true;
             },
             {});
    EXPECT_EQ(raised, 1);
}

} // namespace
} // namespace thermavik::serial
