/*
 * Checks that several ports are served by one shared timer. Three ports, each on its own
 * pseudo-terminal, are built on the same SharedDrains object, which counts a port while it is
 * open. The wakeups of each port show whom the ticks reach, and the chunk counters show that the
 * data came through.
 */
#include "platform/port/shared_drains.h"

#include "support/pseudo_terminal.h"
#include "support/qt_app.h"

#include <QTest>
#include <gtest/gtest.h>

#include <array>

namespace thermavik::platform {
namespace {

constexpr int kDrainMs = 20;

// Ports of three boards on pseudo-terminals, drained by the one timer.
class SharedDrainsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        for (std::size_t i = 0; i < kPorts; ++i) {
            ports[i] = std::make_unique<BoardPort>(
                drains, [this, i](int) { return std::optional<std::string>(ptys[i].device()); },
                std::vector<std::filesystem::path>{});
            BoardPort& port = *ports[i];
            port.OnComm = [this, i, &port] {
                if (port.commEvent() == core::kCommEventReceive) {
                    std::vector<std::uint8_t> chunk;
                    port.takeInput(chunk);
                    ++chunks[i];
                }
            };
            port.setDrainEvery(kDrainMs);
            // All three can be COM1: the resolver ignores the number and picks the pseudo-terminal
            // by the captured index.
            port.setCommPort(1);
            port.setSettings("57600,N,8,1");
            port.setRThreshold(60);
            port.setInputLen(60);
            port.setPortOpen(true);
        }
    }

    static constexpr std::size_t kPorts = 3;
    std::array<testing::PseudoTerminal, kPorts> ptys;
    // Declared before the ports and so destroyed after them, since they are built on it.
    SharedDrains drains;
    std::array<std::unique_ptr<BoardPort>, kPorts> ports;
    std::array<int, kPorts> chunks{};
};

TEST_F(SharedDrainsTest, OneTimerDrainsEveryOpenPortAndAClosedOneNoMore) {
    ASSERT_EQ(drains.draining(), kPorts);
    for (std::size_t i = 0; i < kPorts; ++i) {
        ASSERT_TRUE(ports[i]->drained()) << i;
        // The ports get 60, 120 and 180 bytes, which at 60 a chunk gives the 1, 2 and 3 events
        // awaited below.
        ptys[i].write(testing::CountingBytes(60 * (i + 1), 0));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks == std::array<int, kPorts>{1, 2, 3}; }, 5000));
    // Every tick drains every port: they woke as often as one another.
    EXPECT_EQ(ports[0]->wakeups(), ports[2]->wakeups());

    ports[1]->setPortOpen(false);
    EXPECT_EQ(drains.draining(), kPorts - 1);
    const std::uint64_t closedAt = ports[1]->wakeups();
    const std::uint64_t openAt = ports[0]->wakeups();
    ptys[0].write(testing::CountingBytes(60, 0));
    // A second chunk on port 0 proves that the timer has ticked since the closing, so an unchanged
    // count on port 1 means it was left out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunks[0] == 2; }, 5000));
    EXPECT_GT(ports[0]->wakeups(), openAt);
    EXPECT_EQ(ports[1]->wakeups(), closedAt);

    // With every port closed the timer rests, and starts again with the first port opened.
    ports[0]->setPortOpen(false);
    ports[2]->setPortOpen(false);
    EXPECT_EQ(drains.draining(), 0u);
    EXPECT_FALSE(drains.ticking());
    ports[2]->setPortOpen(true);
    EXPECT_TRUE(drains.ticking());
}

} // namespace
} // namespace thermavik::platform
