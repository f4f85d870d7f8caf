#include "support/monitor_fixture.h"

#include "app/monitor_observer.h"

namespace thermavik::app {
namespace {

class MonitorLimitsTest : public testing::MonitorFixture {};

struct LastEvent : MonitorObserver {
    void afterEvent(const core::Monitor&, MonitorEvent e) override { event = e; }
    MonitorEvent event = MonitorEvent::Load;
};

TEST_F(MonitorLimitsTest, NewLimitsBeforeAnyReadingAreTheStartUpsTexts) {
    startOn();
    app.setLimits({25.5, 10});
    EXPECT_EQ(s.UpperLimitText, "25.5");
    EXPECT_EQ(s.LowerLimitText, "10");
    EXPECT_EQ(window.LabSJ[5].caption(), "");
}

TEST_F(MonitorLimitsTest, NewLimitsJudgeTheLastReadingAgainAndRedrawTheChart) {
    startOn();
    LastEvent last;
    app.observe(last);
    receive(At(26));
    ASSERT_EQ(s.HighAlarm, core::kFalse);

    app.setLimits({25.5, 10});

    EXPECT_EQ(s.HighAlarm, core::kTrue);
    EXPECT_EQ(window.LabSJ[5].caption(), "25.5000 ℃");
    EXPECT_EQ(window.LabSJ[6].caption(), "10.0000 ℃");
    EXPECT_EQ(window.Label2.caption(), "25.5000 ℃");
    EXPECT_EQ(m.limits.upper, 25.5);
    EXPECT_EQ(last.event, MonitorEvent::LimitsChanged);

    app.unobserve(last);
    app.setLimits({30, 18});
    EXPECT_EQ(s.HighAlarm, core::kFalse);
    EXPECT_EQ(last.event, MonitorEvent::LimitsChanged) << "told no more";
}

} // namespace
} // namespace thermavik::app
