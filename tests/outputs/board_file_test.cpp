#include "outputs/board_file.h"

#include <gtest/gtest.h>

namespace thermavik::outputs {
namespace {

TEST(BoardFile, ABoardIsNamedByItsSensorIdOnceAFrameNamedItAndByItsPortUntilThen) {
    const struct {
        const char* name;
        const char* sensorId;
        const char* expected;
    } cases[] = {
        {"no frame yet", "", "COM3"},
        {"a sensor ID", "28 0A C5 3E 04 00 00 9B", "280AC53E0400009B"},
        {"not hex", "28 0A ../ 3E", "COM3"},
        {"a separator", "28/0A", "COM3"},
        {"longer than an ID", "28 0A C5 3E 04 00 00 9B 00", "COM3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardFileName(c.sensorId, "COM3"), c.expected) << c.name;
    }
}

TEST(BoardFile, EveryBoardFieldIsReplaced) {
    EXPECT_EQ(BoardFilePath("/var/lib/t/{board}.csv", "COM3"), "/var/lib/t/COM3.csv");
    EXPECT_EQ(BoardFilePath("/t/{board}/{board}.json", "AB"), "/t/AB/AB.json");
    EXPECT_EQ(BoardFilePath("/t/one.csv", "AB"), "/t/one.csv");
    EXPECT_EQ(BoardFilePath("/t/{boar}.csv", "AB"), "/t/{boar}.csv");
}

} // namespace
} // namespace thermavik::outputs
