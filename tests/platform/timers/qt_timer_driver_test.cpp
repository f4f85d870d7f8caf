#include "platform/timers/qt_timer_driver.h"

#include "support/event_loop.h"
#include "support/monitor_fixture.h"
#include "support/qt_app.h"

#include <QTimer>

namespace thermavik::platform {
namespace {

// The driver on the whole monitor, synced after every event as the program does it.
class TimerDriverTest : public testing::MonitorFixture {
protected:
    void SetUp() override {
        app.afterEvent = [this] { driver.sync(); };
    }
    // The QTimer that runs the model.
    QTimer& timer(const core::Timer& model) {
        auto* t = driver.findChild<QTimer*>(QString::fromStdString(model.name()));
        if (t == nullptr) {
            ADD_FAILURE() << "no QTimer for " << model.name();
            return none;
        }
        return *t;
    }

    QApplication& qt = testing::QtApp();
    TimerDriver driver{window};
    QTimer none;
};

TEST_F(TimerDriverTest, EachTimerRunsAsItsModelSaysFromTheStart) {
    EXPECT_TRUE(timer(window.Timer1).isActive());
    EXPECT_EQ(timer(window.Timer1).interval(), 500);
    EXPECT_TRUE(timer(window.Timer1ms).isActive());
    EXPECT_EQ(timer(window.Timer1ms).interval(), 1);
}

TEST_F(TimerDriverTest, ATimerFollowsItsModelAtTheNextSync) {
    QTimer& t = timer(window.Timer1);
    window.Timer1.setEnabled(false);
    EXPECT_TRUE(t.isActive()) << "not before the sync";
    driver.sync();
    EXPECT_FALSE(t.isActive());

    window.Timer1.setInterval(250);
    driver.sync();
    EXPECT_FALSE(t.isActive()) << "a new interval does not enable it";

    window.Timer1.setEnabled(true);
    driver.sync();
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.interval(), 250);

    window.Timer1.setInterval(0);
    driver.sync();
    EXPECT_FALSE(t.isActive()) << "an interval of 0 stops it";

    window.Timer1.setInterval(500);
    driver.sync();
    EXPECT_TRUE(t.isActive());
    EXPECT_EQ(t.interval(), 500);
    EXPECT_TRUE(timer(window.Timer1ms).isActive()) << "the other timer is left as it was";
}

TEST_F(TimerDriverTest, AFlushArmedByAChunkTicksOnceAMillisecondLater) {
    int ticks = 0;
    window.Timer1ms.onTimer = [&ticks, flush = std::move(window.Timer1ms.onTimer)] {
        ++ticks;
        flush();
    };
    startOn(3);
    ASSERT_TRUE(testing::SpinUntil([&] { return ticks == 1; }, 5000)) << "the start-up's flush";
    EXPECT_EQ(port.flushes, 1);
    EXPECT_FALSE(timer(window.Timer1ms).isActive());

    s.Synced = core::kTrue;
    receive(At(25), 15);
    EXPECT_TRUE(timer(window.Timer1ms).isActive());
    ASSERT_TRUE(testing::SpinUntil([&] { return ticks == 2; }, 5000));
    EXPECT_EQ(port.flushes, 2);
    EXPECT_FALSE(timer(window.Timer1ms).isActive()) << "it ticks no more until armed again";
    EXPECT_TRUE(timer(window.Timer1).isActive());
}

// A drained port hands over what has arrived before a timer ticks: the chunk that cancels an
// armed flush comes first, and the flush then does not tick.
TEST_F(TimerDriverTest, WhatRunsBeforeATickComesFirstAndATimerItChangedDoesNotTick) {
    std::vector<std::string> order;
    window.Timer1.onTimer = [&] { order.push_back("tick"); };
    window.Timer1ms.setEnabled(false);
    driver.sync();
    driver.beforeTick = [&] { order.push_back("drain"); };
    timer(window.Timer1).setInterval(0);
    ASSERT_TRUE(testing::SpinUntil([&] { return order.size() >= 2; }, 5000));
    EXPECT_EQ(order[0], "drain");
    EXPECT_EQ(order[1], "tick");

    order.clear();
    driver.beforeTick = [&] {
        order.push_back("drain");
        window.Timer1.setEnabled(false); // a chunk that cancels it
    };
    ASSERT_TRUE(testing::SpinUntil([&] { return !order.empty(); }, 5000));
    driver.sync();
    testing::SpinFor(0);
    EXPECT_EQ(order, std::vector<std::string>{"drain"});
    EXPECT_FALSE(timer(window.Timer1).isActive());
}

} // namespace
} // namespace thermavik::platform
