#include "outputs/outbox.h"

#include <gtest/gtest.h>

namespace thermavik::outputs {
namespace {

using Kind = MqttMessage::Kind;

MqttMessage M(const std::string& name, Kind kind) {
    return {name, name, true, kind};
}

std::string Drain(Outbox& box) {
    std::string names;
    while (!box.empty()) {
        names += box.front().topic + " ";
        box.pop();
    }
    return names;
}

TEST(Outbox, DropsTheOldestReadingsAndNeverAChangeAndCountsThem) {
    Outbox box(3, 100);
    box.push(M("r1", Kind::Reading));
    box.push(M("c1", Kind::Change));
    box.push(M("r2", Kind::Reading));
    box.push(M("r3", Kind::Reading));
    box.push(M("c2", Kind::Change));
    box.push(M("r4", Kind::Reading)); // r1 goes
    box.push(M("r5", Kind::Reading)); // r2 goes
    EXPECT_EQ(box.readingsDropped(), 2);
    EXPECT_EQ(box.changesDropped(), 0);
    EXPECT_EQ(Drain(box), "c1 r3 c2 r4 r5 ");
}

TEST(Outbox, ChangesHaveALargerShareOfTheirOwnThatStillBoundsMemory) {
    Outbox box(1, 2);
    box.push(M("c1", Kind::Change));
    box.push(M("c2", Kind::Change));
    box.push(M("c3", Kind::Change));
    EXPECT_EQ(box.changesDropped(), 1);
    EXPECT_EQ(box.size(), 2u);
}

TEST(Outbox, ANewSessionPutsItsControlMessagesFirstAndForgetsOldOnes) {
    Outbox box(10, 10);
    box.startSession({M("discovery1", Kind::Control)});
    box.push(M("r1", Kind::Reading));
    box.startSession({M("discovery2", Kind::Control), M("online2", Kind::Control)});
    EXPECT_EQ(Drain(box), "discovery2 online2 r1 ");
}

TEST(Backoff, DoublesUpToItsLongestWaitAndStartsOverOnlyAfterAConnectionThatHeld) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        long lastedMs; // how long the connection after the fourth attempt stayed up
        long fifthWaitMs;
    } cases[] = {
        {"closed at once", 0, 3000},
        {"closed just before it counts as steady", 29999, 3000},
        {"steady", 30000, 500},
        {"up for an hour", 3600000, 500},
    };
    for (const auto& c : cases) {
        Backoff b(milliseconds(500), milliseconds(3000), milliseconds(30000));
        std::vector<long> waits;
        for (int i = 0; i < 4; ++i) {
            waits.push_back(long(b.next().count()));
        }
        EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 3000})) << c.name;
        b.connectionLasted(milliseconds(c.lastedMs));
        EXPECT_EQ(b.next().count(), c.fifthWaitMs) << c.name;
    }
}

} // namespace
} // namespace thermavik::outputs
