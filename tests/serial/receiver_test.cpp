#include "serial/receiver.h"

#include "core/text_value.h"
#include "support/monitor_fixture.h"

namespace thermavik::serial {
namespace {

using core::kFalse;
using core::kTrue;

class ReceiverTest : public testing::MonitorFixture {
protected:
    void SetUp() override {
        startOn(3);
        window.Timer1ms.tick(); // the start-up's one flush
        port.flushes = 0;
    }
    bool decoded() const { return !s.RawDataText.empty(); }
    std::vector<std::uint8_t> marker(std::size_t at, std::vector<std::uint8_t> chunk) {
        const auto frame = telemetry::EncodeFrame(At(25));
        for (std::size_t i = 0; i < frame.size() && at - 1 + i < chunk.size(); ++i) {
            chunk[at - 1 + i] = frame[i];
        }
        return chunk;
    }
};

TEST_F(ReceiverTest, MarkerPositionDecidesSyncFlushAndDecoding) {
    const struct {
        int position;
        bool syncedBefore;
        bool syncedAfter;
        bool resetsCount;
        bool flushArmed;
        bool decodes;
    } cases[] = {
        {1, false, true, true, false, true},     {1, true, true, true, false, true},
        {2, false, false, false, false, true},   {15, false, false, false, false, true},
        {30, false, false, false, false, true},  {2, true, true, false, true, true},
        {15, true, true, false, true, true},     {30, true, true, false, true, true},
        {31, false, false, false, false, false}, {31, true, true, false, true, false},
        {32, false, false, false, true, false},  {32, true, true, false, true, false},
        {40, false, false, false, true, false},  {47, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("marker at " + std::to_string(c.position) +
                     (c.syncedBefore ? ", synced" : ", not synced"));
        s.Synced = core::ToFlag(c.syncedBefore);
        s.SyncFrameCount = 0;
        s.SyncErrCount = 5;
        s.IdleTicks = 4;
        s.RawDataText.clear();
        window.Timer1ms.setEnabled(false);

        receive(At(25), c.position);

        EXPECT_EQ(s.FramePos, c.position);
        EXPECT_EQ(s.MarkerText, "KORVEL-TEMP-01");
        EXPECT_EQ(s.IdleTicks, 0);
        EXPECT_EQ(s.Synced, core::ToFlag(c.syncedAfter));
        EXPECT_EQ(s.SyncErrCount, c.resetsCount ? 0 : 5);
        EXPECT_EQ(window.Timer1ms.enabled(), c.flushArmed);
        EXPECT_EQ(decoded(), c.decodes);
        if (c.decodes) {
            EXPECT_TRUE(s.RawDataText.ends_with(core::HexPlain(c.position)));
        }
    }
}

TEST_F(ReceiverTest, AChunkWithoutTheMarkerCountsAndCancelsAnArmedFlush) {
    s.Synced = kTrue;
    receive(At(25), 15);
    ASSERT_TRUE(window.Timer1ms.enabled());
    s.IdleTicks = 3;
    port.feed(std::vector<std::uint8_t>(60, 'A'));
    EXPECT_EQ(s.SyncErrCount, 1);
    EXPECT_EQ(s.FramePos, 1);
    EXPECT_EQ(s.MarkerText, std::string(14, 'A'));
    EXPECT_EQ(s.IdleTicks, 0);

    port.feed(std::vector<std::uint8_t>(10, 'B')); // waiting, not yet a chunk
    window.Timer1ms.tick();
    EXPECT_EQ(port.flushes, 0) << "FramePos is 1 at tick time";
    EXPECT_EQ(port.waiting(), 10u);
    EXPECT_FALSE(window.Timer1ms.enabled());
}

TEST_F(ReceiverTest, TheFlushDiscardsWaitingInputWhenTheLastChunkWasMisaligned) {
    s.Synced = kTrue;
    receive(At(25), 15);
    port.feed(std::vector<std::uint8_t>(10, 'B'));
    window.Timer1ms.tick();
    EXPECT_EQ(port.flushes, 1);
    EXPECT_EQ(port.waiting(), 0u);
    EXPECT_FALSE(window.Timer1ms.enabled()) << "one tick per arming";
}

TEST_F(ReceiverTest, AMarkerSplitAcrossTwoChunksIsFoundInNeither) {
    std::vector<std::uint8_t> stream(120, 0x20);
    stream = marker(53, stream); // bytes 53..82: the marker straddles the chunk boundary
    port.feed(stream);
    EXPECT_EQ(s.SyncErrCount, 2) << "each chunk holds only a part of the marker";
    EXPECT_FALSE(decoded());
    EXPECT_EQ(s.HistReady, kFalse);
}

TEST_F(ReceiverTest, OnlyTheFirstOfTwoMarkersIsDecoded) {
    std::vector<std::uint8_t> chunk(60, 0x20);
    chunk = marker(1, chunk);
    const auto second = telemetry::EncodeFrame(At(29));
    std::copy(second.begin(), second.end(), chunk.begin() + 30);
    port.feed(chunk);
    EXPECT_EQ(s.CurTempText, "25.0000");
    EXPECT_EQ(s.FramePos, 1);
}

TEST_F(ReceiverTest, AChunkGivesAReadingOnlyWhenItsFrameIsDecodedAndPassesItsChecksum) {
    auto badSum = Chunk(At(25));
    badSum[20] ^= 1;
    const struct {
        const char* name;
        std::vector<std::uint8_t> chunk;
        bool reading;
    } cases[] = {
        {"frame at 1", Chunk(At(25)), true},
        {"frame at 30", Chunk(At(26), 30), true},
        {"frame at 31 is not decoded", Chunk(At(27), 31), false},
        {"the checksum fails", badSum, false},
        {"no marker", std::vector<std::uint8_t>(60, 0x55), false},
        {"a frame again", Chunk(At(28)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.chunkGaveReading = !c.reading;
        port.feed(c.chunk);
        EXPECT_EQ(m.chunkGaveReading, c.reading);
    }
}

TEST_F(ReceiverTest, AnEventOtherThanReceiveGivesNoReading) {
    receive(At(25));
    ASSERT_TRUE(m.chunkGaveReading);
    port.raiseEvent(3);
    EXPECT_FALSE(m.chunkGaveReading);
}

TEST_F(ReceiverTest, OtherEventsChangeNothing) {
    s.IdleTicks = 5;
    port.raiseEvent(3);
    EXPECT_EQ(s.IdleTicks, 5);
    EXPECT_TRUE(s.RxBytes.empty());
    EXPECT_EQ(s.SyncErrCount, 0);
}

TEST_F(ReceiverTest, ShortAndEmptyReadsAreCountedAndNeverDecodedPastTheirEnd) {
    // The buffer was emptied between the event and the read.
    port.OnComm = [this] {
        port.setInBufferCount(0);
        OnCommReceived(m);
    };
    port.feed(std::vector<std::uint8_t>(60, 0x20));
    EXPECT_TRUE(s.RxBytes.empty());
    EXPECT_EQ(s.SyncErrCount, 1);
    EXPECT_EQ(s.FramePos, 1);

    port.OnComm = nullptr;
    const auto frame = telemetry::EncodeFrame(At(25));
    s.RxBytes.clear();
    port.setInputLen(20);
    port.feed(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    port.raiseEvent(core::kCommEventReceive);
    OnCommReceived(m);
    EXPECT_EQ(s.RxBytes.size(), 20u);
    EXPECT_EQ(s.FramePos, 1);
    EXPECT_EQ(s.Synced, kTrue);
    EXPECT_FALSE(decoded());
    EXPECT_EQ(s.SumErrCount, 0);
}

TEST_F(ReceiverTest, TheFlushDoesNothingToAClosedPort) {
    port.setPortOpen(false);
    s.FramePos = 20;
    window.Timer1ms.setEnabled(true);
    window.Timer1ms.tick();
    EXPECT_FALSE(window.Timer1ms.enabled());
    EXPECT_EQ(port.log.back(), "PortOpen=false");
}

TEST_F(ReceiverTest, SyncErrCountStopsAtTheLargestValue) {
    s.SyncErrCount = INT32_MAX;
    port.feed(std::vector<std::uint8_t>(60, 0));
    EXPECT_EQ(s.SyncErrCount, INT32_MAX);
}

TEST_F(ReceiverTest, BytesOfTheHighHalfNeverMatchTheMarker) {
    std::vector<std::uint8_t> chunk(60, 0xC5);
    port.feed(chunk);
    EXPECT_EQ(s.RxText.size(), 60u);
    EXPECT_EQ(s.SyncErrCount, 1);
}

} // namespace
} // namespace thermavik::serial
