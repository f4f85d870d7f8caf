#include "ui/trend_chart.h"

#include "support/monitor_fixture.h"

#include <algorithm>
#include <map>

namespace thermavik::ui {
namespace {

class TrendChartTest : public testing::MonitorFixture {
protected:
    void SetUp() override { startOn(3); }

    // Lines of one colour: each a PSet followed by its Lines, as (x1, y1, x2, y2) segments.
    std::vector<std::array<float, 4>> segments(core::Colour colour) const {
        std::vector<std::array<float, 4>> out;
        float x = 0, y = 0;
        for (const core::DrawOp& op : window.ShiWenQXPicture.ops()) {
            if (op.kind == core::DrawOp::Kind::Line && op.colour == colour) {
                out.push_back({x, y, op.x, op.y});
            }
            x = op.x;
            y = op.y;
        }
        return out;
    }
};

TEST_F(TrendChartTest, TheFirstFrameFillsTheTrendFlat) {
    receive(At(25, 1));
    EXPECT_EQ(s.HistReady, core::kTrue);
    for (int n = 1; n <= 300; ++n) {
        EXPECT_EQ(s.HistX[n - 1], n);
        EXPECT_EQ(s.HistY[n - 1], 250625);
    }
    EXPECT_EQ(s.HistY[300], 0);

    receive(At(25, 8));
    EXPECT_EQ(s.HistY[298], 250625);
    EXPECT_EQ(s.HistY[299], 255000);
    EXPECT_EQ(s.HistY[300], 0);

    for (int n = 0; n < 300; ++n) {
        receive(At(20));
    }
    EXPECT_TRUE(std::all_of(s.HistY.begin(), s.HistY.end() - 1, [](int y) { return y == 200000; }));
}

TEST_F(TrendChartTest, NegativeTemperaturesTruncateTowardZeroAndAreNotClamped) {
    receive(At(5, 8, true));
    EXPECT_EQ(s.HistY[299], -55000);
    const auto curve = segments(core::colours::kYellow);
    ASSERT_EQ(curve.size(), 299u);
    EXPECT_EQ(curve.back()[3], -55000.0f);
}

TEST_F(TrendChartTest, DrawsGridLimitLinesAndCurveInOrderOnTheScale) {
    receive(At(25));
    const core::PictureBox& chart = window.ShiWenQXPicture;
    EXPECT_EQ(chart.scale(), (core::ScaleRect{1, 320000, 300, 160000}));

    std::vector<float> horizontal, vertical;
    for (const auto& seg : segments(core::colours::kDarkTeal)) {
        if (seg[1] == seg[3]) {
            horizontal.push_back(seg[1]);
            EXPECT_EQ(seg[0], 1.0f);
            EXPECT_EQ(seg[2], 300.0f);
        } else {
            vertical.push_back(seg[0]);
            EXPECT_EQ(seg[1], 160000.0f);
            EXPECT_EQ(seg[3], 320000.0f);
        }
    }
    ASSERT_EQ(horizontal.size(), 81u);
    EXPECT_EQ(horizontal.front(), 160000.0f);
    EXPECT_EQ(horizontal[1], 162000.0f);
    EXPECT_EQ(horizontal.back(), 320000.0f) << "the drifting sum is drawn at the top edge";
    ASSERT_EQ(vertical.size(), 61u);
    EXPECT_EQ(vertical.front(), 0.0f);
    EXPECT_EQ(vertical.back(), 300.0f);

    const auto limits = segments(core::colours::kMaroon);
    ASSERT_EQ(limits.size(), 2u * 299u);
    EXPECT_EQ(limits.front()[1], 300000.0f);
    EXPECT_EQ(limits.back()[1], 180000.0f);

    const auto curve = segments(core::colours::kYellow);
    ASSERT_EQ(curve.size(), 299u);
    EXPECT_EQ(curve.front()[1], 250000.0f);

    // Grid first, then limit lines, then the curve over both.
    const auto& ops = chart.ops();
    EXPECT_EQ(ops.front().colour, core::colours::kDarkTeal);
    EXPECT_EQ(ops[2 * (81 + 61)].colour, core::colours::kMaroon);
    EXPECT_EQ(ops.back().colour, core::colours::kYellow);
    EXPECT_EQ(ops.size(), 2u * (81 + 61) + 2u * 300 + 300);
}

TEST_F(TrendChartTest, TheGridFollowsEveryChangeOfTheLimitsAndTrend) {
    // The grid is kept from frame to frame; whatever it depends on must still show at once.
    receive(At(25));
    const std::vector<core::DrawOp> first = window.ShiWenQXPicture.ops();
    s.UpperLimitText = "26";
    receive(At(25));
    const std::vector<core::DrawOp> narrower = window.ShiWenQXPicture.ops();
    EXPECT_LT(narrower.size(), first.size());
    EXPECT_EQ(segments(core::colours::kMaroon).front()[1], 260000.0f);
    s.UpperLimitText = "30";
    receive(At(25));
    EXPECT_EQ(window.ShiWenQXPicture.ops(), first);

    // A trend that does not count 1 to 300 moves the limit lines' points with it.
    s.HistX[10] = 77;
    ui::DrawTrend(m);
    const auto limits = segments(core::colours::kMaroon);
    EXPECT_EQ(limits[9][2], 77.0f);
    s.HistX[10] = 11;
    ui::DrawTrend(m);
    EXPECT_EQ(window.ShiWenQXPicture.ops(), first);
}

TEST_F(TrendChartTest, TheLegendShowsTheTextsAndStaysInPlace) {
    receive(At(25));
    EXPECT_EQ(window.Label2.caption(), "30 ℃") << "the limits change form after the chart";
    EXPECT_EQ(window.Label5.caption(), "18 ℃");
    receive(At(25, 1));
    EXPECT_EQ(window.Label42[0].caption(), "上限温度：");
    EXPECT_EQ(window.Label2.caption(), "30.0000 ℃");
    EXPECT_EQ(window.Label42[1].caption(), "下限温度：");
    EXPECT_EQ(window.Label5.caption(), "18.0000 ℃");
    EXPECT_EQ(window.Label1[1].caption(), "当前温度：");
    EXPECT_EQ(window.Label4.caption(), "25.0625 ℃");
    for (const core::Label* l :
         {&window.Label2, &window.Label4, &window.Label5, &window.Label1[1]}) {
        EXPECT_EQ(l->topTwips, 6600) << l->name();
    }
}

TEST_F(TrendChartTest, AChartNothingShowsKeepsItsTrendAndLabelsButDrawsNothing) {
    m.chartShown = false;
    receive(At(25, 1));
    receive(At(26, 2));
    EXPECT_TRUE(window.ShiWenQXPicture.ops().empty());
    EXPECT_EQ(s.HistY[298], 250625);
    EXPECT_EQ(s.HistY[299], 261250);
    EXPECT_EQ(window.Label4.caption(), "26.1250 ℃");
    EXPECT_EQ(window.Label2.caption(), "30.0000 ℃");
}

} // namespace
} // namespace thermavik::ui
