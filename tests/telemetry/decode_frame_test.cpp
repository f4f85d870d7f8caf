#include "telemetry/decode_frame.h"

#include "core/text_value.h"
#include "support/monitor_fixture.h"

namespace thermavik::telemetry {
namespace {

// The board's own example: model 1, sensor working, +25.5 degrees, checksum 0xED.
const std::vector<std::uint8_t> kWorkedExample = {
    'K',  'O',  'R',  'V',  'E',  'L',  '-',  'T',  'E',  'M',  'P',  '-',  '0',  '1',  0x01,
    0x33, 0x00, 0x28, 0x0A, 0xC5, 0x3E, 0x04, 0x00, 0x00, 0x9B, 0x00, 0x19, 0x00, 0x08, 0xED};

class DecodeFrameTest : public testing::MonitorFixture {
protected:
    void SetUp() override { startOn(3); }

    void feedAt(const std::vector<std::uint8_t>& frame, int position) {
        std::vector<std::uint8_t> chunk(60, 0x20);
        std::copy(frame.begin(), frame.end(), chunk.begin() + (position - 1));
        port.feed(chunk);
    }
};

TEST_F(DecodeFrameTest, DecodesTheWorkedExample) {
    feedAt(kWorkedExample, 1);

    EXPECT_EQ(s.SumErrCount, 0);
    EXPECT_EQ(s.FrameSum, 0xED);
    EXPECT_EQ(s.ModelCode, 1);
    EXPECT_EQ(s.SensorStatus, 0x33);
    EXPECT_EQ(s.ExtraByte, 0);
    EXPECT_EQ(s.SensorId, (std::array<std::uint8_t, 8>{0x28, 0x0A, 0xC5, 0x3E, 0x04, 0, 0, 0x9B}));
    EXPECT_EQ(s.SignFlag, 0);
    EXPECT_EQ(s.TempWhole, 25);
    EXPECT_EQ(s.TempFrac, 8);
    EXPECT_EQ(s.SensorFault, core::kFalse);
    EXPECT_EQ(s.LogoText, "KORVEL-TEMP-01");
    EXPECT_EQ(s.SensorIdText, "28 0A C5 3E 04 00 00 9B");
    EXPECT_EQ(s.RawDataText, "0133009B1908ED9B211161");
    EXPECT_EQ(s.CurTempText, "25.5000");

    EXPECT_EQ(window.LabSJ[0].caption(), "KV2增强型单片机实验板");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_EQ(window.LabSJ[2].caption(), "57600bps");
    EXPECT_EQ(window.LabSJ[3].caption(), "0133009B1908ED9B211161");
    EXPECT_EQ(window.LabSJ[4].caption(), "28 0A C5 3E 04 00 00 9B");
    EXPECT_EQ(window.LabSJ[5].caption(), "30.0000 ℃");
    EXPECT_EQ(window.LabSJ[6].caption(), "18.0000 ℃");
    EXPECT_EQ(window.shiwenLabel3.caption(), "25.5000");
    EXPECT_EQ(window.Label3.caption(), "");
    EXPECT_EQ(s.StatusText, " 已联机，温度正常！");
    EXPECT_TRUE(window.LEDG.visible());
    EXPECT_FALSE(window.LEDR.visible() || window.LEDM.visible());
}

TEST_F(DecodeFrameTest, AFrameAtPosition30EndsTheRawLineInItsPosition) {
    feedAt(kWorkedExample, 30);
    EXPECT_EQ(s.RawDataText, "0133009B1908ED9B211161E");
    EXPECT_EQ(s.SumErrCount, 0);
}

TEST_F(DecodeFrameTest, ChecksumFailureFlushesInputAndKeepsDisplay) {
    feedAt(kWorkedExample, 1);
    const core::MonitorState before = s;
    const std::vector<core::DrawOp> chart = window.ShiWenQXPicture.ops();
    const unsigned revision3 = window.LabSJ[3].revision();
    port.log.clear();

    auto bad = kWorkedExample;
    bad[26] = 0x30; // a different temperature, checksum not updated
    for (int n = 1; n <= 3; ++n) {
        feedAt(bad, 1);
        EXPECT_EQ(s.SumErrCount, n);
    }
    EXPECT_EQ(port.flushes, 3);
    EXPECT_EQ(s.TempWhole, before.TempWhole);
    EXPECT_EQ(s.CurTempText, before.CurTempText);
    EXPECT_EQ(s.HistY, before.HistY);
    EXPECT_EQ(s.SyncFrameCount, before.SyncFrameCount);
    EXPECT_EQ(window.LabSJ[3].revision(), revision3);
    EXPECT_EQ(window.ShiWenQXPicture.ops(), chart);

    feedAt(kWorkedExample, 1);
    EXPECT_EQ(s.SumErrCount, 0);
}

TEST_F(DecodeFrameTest, The32ndValidFrameCountedUnsyncedSetsSynced) {
    for (int n = 1; n <= 31; ++n) {
        feedAt(kWorkedExample, 2);
    }
    EXPECT_EQ(s.Synced, core::kFalse);
    feedAt(kWorkedExample, 2);
    EXPECT_EQ(s.Synced, core::kTrue);
    EXPECT_EQ(s.SyncFrameCount, 32);
    feedAt(kWorkedExample, 2);
    EXPECT_EQ(s.SyncFrameCount, 32) << "the count stops once synchronised";
}

TEST_F(DecodeFrameTest, UnknownCodesLeaveCaptionAndFlagAlone) {
    FrameFields f;
    f.modelCode = 1;
    receive(f);
    f.modelCode = 2;
    receive(f);
    EXPECT_EQ(window.LabSJ[0].caption(), "KV2增强型单片机实验板");
    f.modelCode = 0;
    receive(f);
    EXPECT_EQ(window.LabSJ[0].caption(), "采集系统型号未知！");

    f.sensorStatus = kSensorError;
    receive(f);
    EXPECT_EQ(s.SensorFault, core::kTrue);
    EXPECT_EQ(window.Label3.caption(), "DS18B20温度传感器错误！");
    EXPECT_EQ(window.LabSJ[3].caption(), "");
    EXPECT_EQ(window.LabSJ[4].caption(), "");
    EXPECT_EQ(window.LabSJ[2].caption(), "57600bps");

    f.sensorStatus = 17;
    receive(f);
    EXPECT_EQ(s.SensorFault, core::kTrue);
    EXPECT_EQ(window.LabSJ[3].caption(), "");
    EXPECT_EQ(window.LabSJ[4].caption(), "");

    f.sensorStatus = kSensorWorking;
    receive(f);
    EXPECT_EQ(s.SensorFault, core::kFalse);
    EXPECT_EQ(window.LabSJ[4].caption(), "28 0A C5 3E 04 00 00 9B");
}

TEST_F(DecodeFrameTest, RawSumsAreShownInFullPlainHex) {
    FrameFields f = At(0, 0);
    f.sensorId[7] = 0x00;
    // Choose the sum so the checksum is 0x0C: elements 9 and 10 read "0" and "C".
    f.extraByte = std::uint8_t(0x0C - FrameChecksum(EncodeFrame(f).data()));
    receive(f);
    EXPECT_EQ(s.FrameSum, 0x0C);
    EXPECT_TRUE(s.RawDataText.ends_with("0C000C1")) << s.RawDataText;

    f = At(250, 200);
    receive(f);
    EXPECT_EQ(s.RawSum, 250 + 200 + s.FrameSum + 200);
    EXPECT_TRUE(s.RawDataText.ends_with(core::HexPlain(450) + core::HexPlain(s.RawSum) + "1"));
}

TEST_F(DecodeFrameTest, SumErrCountStopsAtTheLargestValue) {
    s.SumErrCount = INT32_MAX;
    auto bad = kWorkedExample;
    bad[29] ^= 0xFF;
    feedAt(bad, 1);
    EXPECT_EQ(s.SumErrCount, INT32_MAX);
}

TEST_F(DecodeFrameTest, AFrameRunningPastAShortChunkIsIgnored) {
    s.RxBytes.assign(kWorkedExample.begin(), kWorkedExample.end() - 1);
    s.FramePos = 1;
    s.MarkerText = "KORVEL-TEMP-01";
    DecodeFrame(m);
    EXPECT_EQ(s.SumErrCount, 0);
    EXPECT_EQ(s.HistReady, core::kFalse);
    EXPECT_EQ(port.flushes, 0);
}

std::vector<unsigned> TrendRevisions(const core::MainWindow& w) {
    return {w.ShiWenQXPicture.revision(), w.Label42[0].revision(), w.Label2.revision(),
            w.Label42[1].revision(),      w.Label5.revision(),     w.Label1[1].revision(),
            w.Label4.revision()};
}

TEST_F(DecodeFrameTest, TheTrendIsDrawnAgainOnlyWhereItWouldComeOutOtherwise) {
    const FrameFields steady = At(25, 8);
    receive(steady);
    receive(steady); // the first reading writes the limits out in full after the captions
    const std::vector<core::DrawOp> chart = window.ShiWenQXPicture.ops();
    const std::vector<unsigned> revisions = TrendRevisions(window);

    receive(steady);
    EXPECT_EQ(TrendRevisions(window), revisions) << "a steady temperature draws nothing";
    EXPECT_EQ(window.ShiWenQXPicture.ops(), chart);

    // Changed by another hand since: drawn again as it was.
    window.ShiWenQXPicture.Cls();
    window.Label4.setCaption("");
    receive(steady);
    EXPECT_EQ(window.ShiWenQXPicture.ops(), chart);
    EXPECT_EQ(window.Label4.caption(), "25.5000 ℃");

    receive(At(26, 0));
    EXPECT_NE(window.ShiWenQXPicture.ops(), chart);
    EXPECT_EQ(window.Label4.caption(), "26.0000 ℃");
    receive(steady);
    EXPECT_EQ(window.Label4.caption(), "25.5000 ℃");
    EXPECT_EQ(window.ShiWenQXPicture.ops().back().y, 255000) << "the newest point";
}

} // namespace
} // namespace thermavik::telemetry
