#include "core/comm_port.h"

#include "serial/memory_comm_port.h"
#include "telemetry/frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace thermavik::serial {
namespace {

TEST(LineSettings, ParsesTheBoardsSettingsAndRefusesNonsense) {
    const core::LineSettings s = core::ParseLineSettings("57600,N,8,1");
    EXPECT_EQ(s.baud, 57600);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 1);
    for (const char* bad : {"", "57600", "57600,N,8", "x,N,8,1", "57600,Q,8,1", "57600,N,9,1",
                            "57600,N,8,3", "-5,N,8,1", "57600,NN,8,1"}) {
        EXPECT_THROW(core::ParseLineSettings(bad), core::CommError) << bad;
    }
}

// At 57600 8N1 a byte takes 1/5760 s: a chunk is placed back by what came after it, never
// before the read before, never after this one.
TEST(ArrivalOf, PlacesAChunkBackByTheBytesThatCameAfterIt) {
    using std::chrono::microseconds;
    const core::LineSettings line = core::ParseLineSettings("57600,N,8,1");
    const std::chrono::steady_clock::time_point t0{std::chrono::seconds(100)};
    const std::chrono::system_clock::time_point w0{std::chrono::seconds(1'800'000'000)};
    const core::Arrival read{w0, t0};
    struct Row {
        std::size_t after;
        microseconds since; // the read before, from this one
        microseconds back;  // the chunk's arrival, from this read
    } rows[] = {
        {0, microseconds(-250000), microseconds(0)},
        {60, microseconds(-250000), microseconds(10417)},
        {5760, microseconds(-250000), microseconds(250000)}, // a second's bytes after it
        {720, microseconds(-250000), microseconds(125000)},
        {120, microseconds(-5000), microseconds(5000)},
        {30, microseconds(0), microseconds(0)},
    };
    for (const Row& r : rows) {
        const core::Arrival a = core::ArrivalOf(read, t0 + r.since, r.after, line);
        EXPECT_NEAR(double((t0 - a.steady).count()),
                    double(std::chrono::duration_cast<std::chrono::nanoseconds>(r.back).count()),
                    1000.0)
            << r.after << " bytes after";
        EXPECT_EQ(w0 - a.wall,
                  std::chrono::duration_cast<std::chrono::system_clock::duration>(t0 - a.steady))
            << r.after;
    }
}

TEST(MemoryCommPort, RaisesAnEventPerChunkWhileTheHandlerTakesIt) {
    MemoryCommPort port;
    port.setCommPort(2);
    port.setRThreshold(60);
    port.setInputLen(60);
    port.setPortOpen(true);
    std::vector<std::size_t> chunks;
    port.OnComm = [&] { chunks.push_back(port.input().size()); };
    port.feed(std::vector<std::uint8_t>(59, 1));
    EXPECT_TRUE(chunks.empty());
    port.feed(std::vector<std::uint8_t>(70, 1));
    EXPECT_EQ(chunks, (std::vector<std::size_t>{60, 60}));
    EXPECT_EQ(port.waiting(), 9u);
    port.vanish();
    EXPECT_FALSE(port.portOpen());
}

// A drain that read four chunks stamps each with when it arrived, the last with the read.
TEST(MemoryCommPort, EachChunkOfADrainCarriesItsOwnArrival) {
    MemoryCommPort port;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(5)};
    const std::chrono::system_clock::time_point wall{std::chrono::seconds(1'800'000'000)};
    const auto start = now;
    port.setClock([&] { return core::Arrival{wall + (now - start), now}; });
    port.setSettings("57600,N,8,1");
    port.setRThreshold(60);
    port.setInputLen(60);
    port.setDrained(true);
    port.setPortOpen(true);
    std::vector<long> backMicros;
    port.OnComm = [&] {
        const auto arrival = port.chunkArrival();
        ASSERT_TRUE(arrival.has_value());
        backMicros.push_back(long(
            std::chrono::duration_cast<std::chrono::microseconds>(now - arrival->steady).count()));
        port.input();
    };
    port.feed(std::vector<std::uint8_t>(240, 1));
    now += std::chrono::milliseconds(250);
    port.drain();
    EXPECT_EQ(backMicros, (std::vector<long>{31250, 20833, 10416, 0}));
    EXPECT_FALSE(port.chunkArrival().has_value()) << "only while a chunk is handed over";
}

// Undrained, the port wakes at every arrival it is told of; drained, at every drain alone.
TEST(MemoryCommPort, CountsAWakeUpPerArrivalOrPerDrain) {
    struct Case {
        bool drained;
        std::uint64_t wakeups;
    };
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        MemoryCommPort port;
        port.setRThreshold(60);
        port.setDrained(c.drained);
        port.setPortOpen(true);
        for (int i = 0; i < 3; ++i) {
            port.feed(std::vector<std::uint8_t>(10, 1));
        }
        if (c.drained) {
            port.drain();
            port.drain();
        }
        EXPECT_EQ(port.wakeups(), c.wakeups) << (c.drained ? "drained" : "at every arrival");
    }
}

// A flush judges all that waits, what arrived behind a read that has not ended yet included
// (as a read splits a burst): the stale rest of a write goes, a whole frame stays, woken at
// every arrival as drained.
TEST(MemoryCommPort, AFlushReadsWhatWaitsBehindAPendingReadBeforeJudgingIt) {
    using Bytes = std::vector<std::uint8_t>;
    const auto encoded = telemetry::EncodeFrame({});
    const Bytes frame(encoded.begin(), encoded.end());
    const Bytes rest(frame.begin() + 16, frame.end()); // the end of a frame, no marker in it
    Bytes restAndFrame = rest;
    restAndFrame.insert(restAndFrame.end(), frame.begin(), frame.end());
    struct Row {
        const char* name;
        Bytes readable; // what a read reaches at once
        Bytes held;     // what waits behind the pending read
        Bytes left;
    };
    const Row rows[] = {
        {"a whole frame behind the read", {}, frame, frame},
        {"the rest of a write, then a whole frame behind the read", rest, frame, frame},
        {"both behind the read", {}, restAndFrame, frame},
        {"only the rest of a write behind the read", {}, rest, {}},
    };
    for (const Row& row : rows) {
        for (const bool drained : {false, true}) {
            MemoryCommPort port;
            port.setRThreshold(60);
            port.setInputLen(60);
            port.setDrained(drained);
            port.setPortOpen(true);
            port.queue(row.readable);
            port.hold(row.held);
            port.setInBufferCount(0);
            std::vector<std::uint8_t> left;
            port.takeInput(left);
            EXPECT_EQ(left, row.left) << row.name << (drained ? ", drained" : ", woken");
        }
    }
}

} // namespace
} // namespace thermavik::serial
