#include "core/text_value.h"

#include <gtest/gtest.h>

namespace thermavik::core {
namespace {

TEST(NumericValue, ReadsTheLeadingDecimalNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"30", 30},     {"18.0000", 18}, {"-5.5000", -5.5}, {"  25.0625 ℃", 25.0625},
        {"-0.0000", 0}, {"", 0},         {"abc", 0},        {"12abc", 12},
        {".5", 0.5},    {"-", 0},        {"7.", 7},         {"1.2.3", 1.2},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(FormatFixed4, KeepsTheZeroBeforeThePointOnlyWhenAsked) {
    EXPECT_EQ(FormatFixed4(30, false), "30.0000");
    EXPECT_EQ(FormatFixed4(0.5, false), ".5000");
    EXPECT_EQ(FormatFixed4(0.5, true), "0.5000");
    EXPECT_EQ(FormatFixed4(125.9375, false), "125.9375");
    EXPECT_EQ(FormatFixed4(270.9375, false), "270.9375");
}

TEST(HexText, TwoDigitsOrPlain) {
    EXPECT_EQ(HexTwoDigits(0x0A), "0A");
    EXPECT_EQ(HexTwoDigits(0xFF), "FF");
    EXPECT_EQ(HexPlain(0), "0");
    EXPECT_EQ(HexPlain(0x116), "116");
    EXPECT_EQ(HexPlain(0x1E), "1E");
}

} // namespace
} // namespace thermavik::core
