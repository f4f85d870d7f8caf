#include "telemetry/temperature.h"

#include "core/monitor.h"
#include "core/text_value.h"
#include "telemetry/frame.h"

namespace thermavik::telemetry {

using core::kFalse;
using core::kTrue;
using core::NumericValue;

namespace {
constexpr double kSixteenth = 0.0625;
constexpr std::string_view kDegrees = " ℃";
} // namespace

void FormatTemperature(core::MonitorState& s) {
    // The same bytes as the last frame's (most frames): every figure is as they left it.
    const bool negative = s.FmtSignFlag == kNegativeSign;
    if (s.TempStep == kSixteenth && s.TempWholeValue == s.FmtTempWhole &&
        s.TempFracValue == s.FmtTempFrac && s.TempText.starts_with('-') == negative) {
        return;
    }
    s.TempWholeValue = s.FmtTempWhole;
    s.TempFracValue = s.FmtTempFrac;
    s.TempStep = kSixteenth;
    s.TempValue = s.TempFracValue * kSixteenth + s.TempWholeValue;
    s.TempText = core::FormatFixed4(s.TempValue, s.FmtTempWhole == 0);
    if (negative) {
        s.TempText.insert(0, 1, '-');
    }
}

void ShowTemperature(core::Monitor& m) {
    core::MonitorState& s = m.state;
    s.FmtSignFlag = s.SignFlag;
    s.FmtTempWhole = s.TempWhole;
    s.FmtTempFrac = s.TempFrac;
    FormatTemperature(s);
    s.CurTempText = s.TempText;
    if (s.SensorFault == kFalse) {
        m.window.shiwenLabel3.setCaption(s.CurTempText);
    }
}

namespace {
// A limit text written again in the pattern of four decimals, and the value it reads as. The
// limits are the same frame after frame (and for every board of a process): each is worked
// out once, while the text stays the same.
class LimitText {
public:
    double rewrite(std::string& text) {
        if (!read_ || text != in_) {
            in_ = text;
            out_ = core::FormatFixed4(NumericValue(text), false);
            value_ = NumericValue(out_);
            read_ = true;
        }
        text = out_;
        return value_;
    }

private:
    std::string in_, out_;
    double value_ = 0;
    bool read_ = false;
};
} // namespace

void EvaluateLimits(core::Monitor& m) {
    core::MonitorState& s = m.state;
    core::MainWindow& w = m.window;

    thread_local LimitText upperText, lowerText;
    const double upper = upperText.rewrite(s.UpperLimitText);
    const double lower = lowerText.rewrite(s.LowerLimitText);
    w.LabSJ[5].setCaption(s.UpperLimitText, kDegrees);
    w.LabSJ[6].setCaption(s.LowerLimitText, kDegrees);

    const double temperature = NumericValue(s.CurTempText);
    if (temperature >= upper) {
        s.HighAlarm = kTrue;
        if (s.SensorFault == kFalse) {
            s.StatusText = "  警告，高温报警！";
        }
        w.LabSJ[5].setForeColor(core::colours::kDarkRed);
    } else {
        s.HighAlarm = kFalse;
    }
    if (temperature <= lower) {
        s.LowAlarm = kTrue;
        if (s.SensorFault == kFalse) {
            s.StatusText = "  警告，低温报警！";
        }
        w.LabSJ[6].setForeColor(core::colours::kDarkRed);
    } else {
        s.LowAlarm = kFalse;
    }
    // The status line shows the text as it stands now; the normal text set below reaches it
    // only with the next frame.
    w.Label3.setCaption(s.StatusText);

    s.AnyAlarm = core::ToFlag(s.HighAlarm != kFalse || s.LowAlarm != kFalse);
    if (s.AnyAlarm != kFalse) {
        return;
    }
    s.StatusText = " 已联机，温度正常！";
    w.LEDR.setVisible(false);
    w.LEDG.setVisible(true);
    w.LEDM.setVisible(false);
    w.Label3.setForeColor(core::colours::kGreen);
    w.LabSJ[5].setForeColor(core::colours::kDarkBlue);
    w.LabSJ[6].setForeColor(core::colours::kDarkBlue);
}

} // namespace thermavik::telemetry
