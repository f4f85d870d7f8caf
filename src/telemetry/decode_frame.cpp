#include "telemetry/decode_frame.h"

#include "core/monitor.h"
#include "core/text_value.h"
#include "telemetry/frame.h"
#include "telemetry/temperature.h"
#include "ui/trend_chart.h"

namespace thermavik::telemetry {

using core::kFalse;
using core::kTrue;

namespace {
// Valid frames counted while unsynchronised before the stream counts as aligned.
constexpr std::int16_t kFramesToSync = 32;

// Written over text, which keeps its storage from frame to frame.
void WriteSensorIdText(const std::array<std::uint8_t, 8>& id, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        core::AppendHexTwoDigits(text, id[i]);
    }
}

// The controls the trend's drawing writes: the chart and its captions.
std::array<unsigned, core::TrendDrawn::kControls> TrendRevisions(const core::MainWindow& w) {
    return {w.ShiWenQXPicture.revision(), w.Label42[0].revision(), w.Label2.revision(),
            w.Label42[1].revision(),      w.Label5.revision(),     w.Label1[1].revision(),
            w.Label4.revision()};
}

bool SameTrend(const core::Monitor& m) {
    const core::TrendDrawn& d = m.trendDrawn;
    const core::MonitorState& s = m.state;
    return d.valid && d.chartShown == m.chartShown && d.anyAlarm == s.AnyAlarm &&
           d.current == s.CurTempText && d.upper == s.UpperLimitText &&
           d.lower == s.LowerLimitText && d.histY == s.HistY && d.histX == s.HistX &&
           d.revisions == TrendRevisions(m.window);
}

// The chart and its captions, drawn again only where they would come out otherwise.
void DrawTrendIfChanged(core::Monitor& m) {
    if (SameTrend(m)) {
        return;
    }
    ui::DrawTrend(m);
    core::TrendDrawn& d = m.trendDrawn;
    const core::MonitorState& s = m.state;
    d.valid = true;
    d.chartShown = m.chartShown;
    d.anyAlarm = s.AnyAlarm;
    d.current = s.CurTempText;
    d.upper = s.UpperLimitText;
    d.lower = s.LowerLimitText;
    d.histX = s.HistX;
    d.histY = s.HistY;
    d.revisions = TrendRevisions(m.window);
}
} // namespace

void DecodeFrame(core::Monitor& m) {
    core::MonitorState& s = m.state;
    core::MainWindow& w = m.window;

    if (s.FramePos < 1 || std::size_t(s.FramePos - 1) + kFrameLength > s.RxBytes.size()) {
        return;
    }
    const std::uint8_t* frame = s.RxBytes.data() + (s.FramePos - 1);

    s.FrameSum = FrameChecksum(frame);
    if (s.FrameSum != frame[offset::kChecksum]) {
        core::SaturatingIncrement(s.SumErrCount);
        m.MSComm1.setInBufferCount(0);
        return;
    }
    s.SumErrCount = 0;
    m.chunkGaveReading = true;
    if (s.Synced == kFalse) {
        ++s.SyncFrameCount;
        if (s.SyncFrameCount >= kFramesToSync) {
            s.Synced = kTrue;
        }
    }

    s.ModelCode = frame[offset::kModelCode];
    s.SensorStatus = frame[offset::kSensorStatus];
    s.ExtraByte = frame[offset::kExtraByte];
    for (std::size_t i = 0; i < s.SensorId.size(); ++i) {
        s.SensorId[i] = frame[offset::kSensorId + i];
    }
    s.SignFlag = frame[offset::kSignFlag];
    s.TempWhole = frame[offset::kTempWhole];
    s.TempFrac = frame[offset::kTempFrac];

    s.LogoText = s.MarkerText;

    if (s.ModelCode == 0) {
        w.LabSJ[0].setCaption("采集系统型号未知！");
    } else if (s.ModelCode == kModelKv2) {
        w.LabSJ[0].setCaption(kKv2ModelText);
    }

    if (s.SensorStatus == kSensorWorking) {
        s.SensorFault = kFalse;
    } else if (s.SensorStatus == kSensorError) {
        s.SensorFault = kTrue;
        s.StatusText = "DS18B20温度传感器错误！";
    }

    w.LabSJ[2].setCaption("57600bps");

    WriteSensorIdText(s.SensorId, s.SensorIdText);
    w.LabSJ[4].setCaption(s.SensorFault != kFalse ? std::string_view() : s.SensorIdText);

    const std::uint8_t lastIdByte = s.SensorId[7];
    std::string& raw = s.RawDataText; // built in place: nothing reads it meanwhile
    raw.clear();
    core::AppendHexTwoDigits(raw, s.ModelCode);
    core::AppendHexTwoDigits(raw, s.SensorStatus);
    core::AppendHexTwoDigits(raw, s.ExtraByte);
    core::AppendHexTwoDigits(raw, lastIdByte);
    core::AppendHexTwoDigits(raw, s.TempWhole);
    core::AppendHexTwoDigits(raw, s.TempFrac);
    core::AppendHexTwoDigits(raw, static_cast<std::uint8_t>(s.FrameSum));
    core::AppendHexTwoDigits(raw, lastIdByte);
    s.RawSum = s.TempWhole + s.TempFrac;
    core::AppendHexPlain(raw, s.RawSum);
    s.RawSum = s.TempWhole + s.TempFrac + s.FrameSum + s.TempFrac;
    core::AppendHexPlain(raw, s.RawSum);
    core::AppendHexPlain(raw, s.FramePos);
    w.LabSJ[3].setCaption(s.SensorFault != kFalse ? std::string_view() : s.RawDataText);

    ShowTemperature(m);
    ui::UpdateHistory(s);
    DrawTrendIfChanged(m);
    EvaluateLimits(m);
}

} // namespace thermavik::telemetry
