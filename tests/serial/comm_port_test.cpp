#include "serial/comm_port.h"

#include "serial/memory_comm_port.h"

#include <gtest/gtest.h>

namespace thermavik::serial {
namespace {

TEST(LineSettings, ParsesTheBoardsSettingsAndRefusesNonsense) {
    const LineSettings s = ParseLineSettings("57600,N,8,1");
    EXPECT_EQ(s.baud, 57600);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.stopBits, 1);
    for (const char* bad : {"", "57600", "57600,N,8", "x,N,8,1", "57600,Q,8,1", "57600,N,9,1",
                            "57600,N,8,3", "-5,N,8,1", "57600,NN,8,1"}) {
        EXPECT_THROW(ParseLineSettings(bad), CommError) << bad;
    }
}

TEST(MemoryCommPort, RaisesAnEventPerChunkWhileTheHandlerTakesIt) {
    MemoryCommPort port;
    port.setCommPort(2);
    port.setRThreshold(60);
    port.setInputLen(60);
    port.setPortOpen(true);
    std::vector<std::size_t> chunks;
    port.OnComm = [&] { chunks.push_back(port.input().size()); };
    port.feed(std::vector<std::uint8_t>(59, 1));
    EXPECT_TRUE(chunks.empty());
    port.feed(std::vector<std::uint8_t>(70, 1));
    EXPECT_EQ(chunks, (std::vector<std::size_t>{60, 60}));
    EXPECT_EQ(port.waiting(), 9u);
    port.vanish();
    EXPECT_FALSE(port.portOpen());
}

} // namespace
} // namespace thermavik::serial
