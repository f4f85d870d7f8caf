#include "serial/reconnect.h"

#include "support/monitor_fixture.h"

namespace thermavik::serial {
namespace {

const std::vector<std::string> kStartupSequence{"CommPort=3",    "Settings=57600,N,8,1",
                                                "RThreshold=60", "InputLen=60",
                                                "PortOpen=true", "InBufferCount=0"};

class ReconnectTest : public testing::MonitorFixture {
protected:
    void SetUp() override { startOn(3); }

    bool present = false;
    std::vector<std::string> said;
    Reconnect reconnect{m, [this](const std::string&) { return present; },
                        [this](const std::string& line) { said.push_back(line); }};
};

TEST_F(ReconnectTest, WithoutItAVanishedDeviceLeavesThePortClosed) {
    port.vanish();
    present = true;
    for (int i = 0; i < 3; ++i) {
        window.Timer1.tick();
    }
    EXPECT_FALSE(port.portOpen());
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(window.Label3.caption(), "通信中断，系统未联机！");
}

TEST_F(ReconnectTest, ThePortOpensAgainWithTheStartupSettingsOnceTheDeviceIsBack) {
    reconnect.attach();
    port.vanish();
    EXPECT_EQ(said, std::vector<std::string>{"waiting for COM3 (memory:COM3) to come back"});
    window.Timer1.tick();
    window.Timer1.tick();
    EXPECT_FALSE(port.portOpen()) << "nothing while the device is away";
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(window.Label3.caption(), "通信中断，系统未联机！") << "the tick still runs";

    present = true;
    window.Timer1.tick();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.log, kStartupSequence);
    EXPECT_EQ(said.back(), "COM3 (memory:COM3) is back; the port is open again");
    EXPECT_TRUE(desktop.boxes.empty()) << "no box: the user asked for nothing";

    port.log.clear();
    window.Timer1.tick();
    EXPECT_TRUE(port.log.empty()) << "once open, the monitor waits for nothing";
}

TEST_F(ReconnectTest, ADeviceGoneAgainDuringTheReconnectIsTriedAgainAndSaidOnce) {
    reconnect.attach();
    port.vanish();
    present = true;
    port.refusedPorts.insert(3); // there, but gone again by the time it is opened
    window.Timer1.tick();
    window.Timer1.tick();
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "cannot open COM3 (memory:COM3): no such device; trying again while it "
                         "is there"),
              1);
    EXPECT_TRUE(reconnect.waiting());
    port.refusedPorts.erase(3);
    window.Timer1.tick();
    EXPECT_TRUE(port.portOpen());
    EXPECT_FALSE(reconnect.waiting());
}

TEST_F(ReconnectTest, APickInTheMeantimeTakesOver) {
    reconnect.attach();
    port.vanish();
    window.comdk.userPicks(4); // COM5
    ASSERT_TRUE(port.portOpen());
    present = true;
    port.log.clear();
    window.Timer1.tick();
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(port.commPort(), 5);
    EXPECT_FALSE(reconnect.waiting());
}

// The start-up finds the port's device missing: refused by the port, and not there.
class ReconnectAtStartTest : public ReconnectTest {
protected:
    void SetUp() override {
        testing::WriteBytes(comRs(), " 3 \r\n");
        port.refusedPorts.insert(3);
        reconnect.attach();
        app.load();
        ASSERT_FALSE(port.portOpen());
        port.log.clear();
    }
};

TEST_F(ReconnectAtStartTest, ADeviceNotThereYetAtTheStartIsWaitedForAndOpenedOnceItAppears) {
    reconnect.startupEnded();
    EXPECT_EQ(said, std::vector<std::string>{"waiting for COM3 (memory:COM3) to appear"});
    window.Timer1.tick();
    EXPECT_FALSE(port.portOpen());
    EXPECT_TRUE(port.log.empty()) << "nothing while the device is not there";

    present = true;
    port.refusedPorts.erase(3);
    window.Timer1.tick();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.log, kStartupSequence);
    EXPECT_EQ(said.back(), "COM3 (memory:COM3) appeared; the port is open");
    EXPECT_FALSE(reconnect.waiting());
}

TEST_F(ReconnectAtStartTest, APortThatIsThereButBusyIsTriedAgainAtEveryTickUntilItIsFree) {
    present = true; // there, but held by another program
    reconnect.startupEnded();
    EXPECT_EQ(said, std::vector<std::string>{"waiting for COM3 (memory:COM3) to be free"});
    EXPECT_TRUE(reconnect.waiting());
    window.Timer1.tick();
    window.Timer1.tick();
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(said.size(), 1u) << "the start-up said why already";
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "PortOpen=true"), 2)
        << "tried at each tick";
    port.refusedPorts.erase(3);
    window.Timer1.tick();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(said.back(), "COM3 (memory:COM3) is free; the port is open");
    EXPECT_FALSE(reconnect.waiting());
    EXPECT_EQ(desktop.boxes.size(), 1u) << "the start-up's box alone";
}

} // namespace
} // namespace thermavik::serial
