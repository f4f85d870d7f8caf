#include "ui/trend_chart.h"

#include "core/monitor.h"
#include "core/text_value.h"

#include <array>
#include <charconv>
#include <vector>

namespace thermavik::ui {

using core::kTrendPoints;
using core::NumericValue;

namespace {
constexpr double kUnitsPerDegree = 10000;
constexpr double kMarginDegrees = 2;
constexpr double kGridStepDegrees = 0.2;
constexpr int kGridStepPoints = 5;
constexpr std::string_view kDegrees = " ℃";

// The grid's running sum drifts (31.999999999999943 after eighty steps from 16); the line
// goes where the sum reads when written with 15 significant digits.
double As15Digits(double t) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, t, std::chars_format::general, 15);
    double value = 0;
    std::from_chars(buffer, written.ptr, value);
    return value;
}

void Replace(core::Label& l) {
    l.setTop(l.Top());
}
} // namespace

void UpdateHistory(core::MonitorState& s) {
    const double v = NumericValue(s.CurTempText);
    const auto y = static_cast<std::int32_t>(v * kUnitsPerDegree); // truncates toward zero
    if (s.HistReady == core::kFalse) {
        for (int n = 1; n <= kTrendPoints; ++n) {
            s.HistX[n - 1] = n;
            s.HistY[n - 1] = y;
        }
        s.HistReady = core::kTrue;
        return;
    }
    for (int n = 1; n <= kTrendPoints; ++n) {
        s.HistX[n - 1] = n;
        s.HistY[n - 1] = s.HistY[n];
    }
    s.HistY[kTrendPoints - 1] = y;
}

void DrawTrend(core::Monitor& m) {
    core::MonitorState& s = m.state;
    core::MainWindow& w = m.window;
    core::PictureBox& chart = w.ShiWenQXPicture;

    if (m.chartShown) {
        const double upper = NumericValue(s.UpperLimitText);
        const double lower = NumericValue(s.LowerLimitText);
        chart.Scale(1, float((upper + kMarginDegrees) * kUnitsPerDegree), float(kTrendPoints),
                    float((lower - kMarginDegrees) * kUnitsPerDegree));
        chart.Cls();
        DrawGrid(m);

        chart.setDrawColor(s.AnyAlarm != core::kFalse ? core::colours::kRed
                                                      : core::colours::kYellow);
        chart.PSet(float(s.HistX[0]), float(s.HistY[0]));
        for (int n = 2; n <= kTrendPoints; ++n) {
            chart.Line(float(s.HistX[n - 1]), float(s.HistY[n - 1]));
        }
    }

    w.Label42[0].setCaption("上限温度：");
    Replace(w.Label42[0]);
    w.Label2.setCaption(s.UpperLimitText, kDegrees);
    Replace(w.Label2);
    w.Label42[1].setCaption("下限温度：");
    Replace(w.Label42[1]);
    w.Label5.setCaption(s.LowerLimitText, kDegrees);
    Replace(w.Label5);
    Replace(w.Label1[1]);
    w.Label1[1].setCaption("当前温度：");
    w.Label4.setCaption(s.CurTempText, kDegrees);
    Replace(w.Label4);
}

namespace {

bool IsCounting(const std::array<std::int32_t, kTrendPoints>& histX) {
    for (int n = 1; n <= kTrendPoints; ++n) {
        if (histX[std::size_t(n - 1)] != n) {
            return false;
        }
    }
    return true;
}

void DrawGridLines(core::PictureBox& chart, const core::MonitorState& s, double lower,
                   double upper) {
    const float top = float((upper + kMarginDegrees) * kUnitsPerDegree);
    const float bottom = float((lower - kMarginDegrees) * kUnitsPerDegree);
    const float firstX = float(s.HistX[0]);
    const float lastX = float(s.HistX[kTrendPoints - 1]);

    chart.setDrawColor(core::colours::kDarkTeal);
    for (double t = lower - kMarginDegrees; t <= upper + kMarginDegrees; t += kGridStepDegrees) {
        const float y = float(As15Digits(t) * kUnitsPerDegree);
        chart.PSet(firstX, y);
        chart.Line(lastX, y);
    }
    for (int x = 0; x <= kTrendPoints; x += kGridStepPoints) {
        chart.PSet(float(x), bottom);
        chart.Line(float(x), top);
    }

    chart.setDrawColor(core::colours::kMaroon);
    for (const double limit : {upper, lower}) {
        const float y = float(limit * kUnitsPerDegree);
        chart.PSet(firstX, y);
        for (int n = 2; n <= kTrendPoints; ++n) {
            chart.Line(float(s.HistX[n - 1]), y);
        }
    }
}

} // namespace

void DrawGrid(core::Monitor& m) {
    const core::MonitorState& s = m.state;
    core::PictureBox& chart = m.window.ShiWenQXPicture;
    const double upper = NumericValue(s.UpperLimitText);
    const double lower = NumericValue(s.LowerLimitText);

    // The grid and the limit lines depend on the limits and HistX alone, which stay the same
    // for the whole run after the first frame: their primitives are worked out again only
    // when those change, and copied in as they were otherwise.
    struct Block {
        bool built = false;
        double lower = 0, upper = 0;
        std::array<std::int32_t, kTrendPoints> histX{};
        bool countingX = false; // histX is 1 to 300, as after every frame
        core::DrawBlock drawing;
    };
    thread_local Block block;
    // The usual HistX is checked against the counting it holds, not against a copy of it.
    const bool countingX = IsCounting(s.HistX);
    const bool sameX = countingX ? block.countingX : block.histX == s.HistX;
    if (block.built && block.lower == lower && block.upper == upper && sameX) {
        chart.appendOps(block.drawing);
        chart.setDrawColor(core::colours::kMaroon);
        return;
    }
    const std::size_t start = chart.ops().size();
    DrawGridLines(chart, s, lower, upper);
    const auto& ops = chart.ops();
    block.built = true;
    block.lower = lower;
    block.upper = upper;
    block.histX = s.HistX;
    block.countingX = countingX;
    block.drawing.assign({ops.begin() + std::ptrdiff_t(start), ops.end()});
}

} // namespace thermavik::ui
