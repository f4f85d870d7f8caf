#include "core/text_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

TEST(NumericValue, ReadsEveryNumberAsFromCharsDoes) {
    // Short numbers take a quicker way than from_chars; the result must be the same double.
    std::mt19937 random(7);
    for (int n = 0; n < 200000; ++n) {
        std::string text = random() % 2 ? "-" : "";
        const int length = 1 + int(random() % 26);
        const int point = int(random() % std::uint32_t(length + 1));
        for (int k = 0; k < length; ++k) {
            if (k == point) {
                text += '.';
            }
            text += char('0' + random() % (n % 3 == 0 ? 2 : 10));
        }
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected, std::chars_format::fixed);
        const double value = NumericValue(text);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected))
            << '"' << text << "\" reads " << value << ", not " << expected;
    }
}

TEST(FormatFixed4, KeepsTheZeroBeforeThePointOnlyWhenAsked) {
    EXPECT_EQ(FormatFixed4(30, false), "30.0000");
    EXPECT_EQ(FormatFixed4(0.5, false), ".5000");
    EXPECT_EQ(FormatFixed4(0.5, true), "0.5000");
    EXPECT_EQ(FormatFixed4(125.9375, false), "125.9375");
    EXPECT_EQ(FormatFixed4(270.9375, false), "270.9375");
}

TEST(FormatFixed4, WritesEveryValueAsToCharsDoes) {
    // Whole ten-thousandths take a quicker way than to_chars; the text must be the same.
    std::mt19937_64 random(11);
    std::vector<double> values = {0.0,     -0.0,   1e-5,         -1e-5,        0.00005,
                                  0.00015, 0.1,    0x1p51 / 1e4, 0x1p52 / 1e4, 0x1p53 / 1e4,
                                  1e300,   -1e300, 1e-300};
    for (int n = 0; n < 100000; ++n) {
        const double whole = double(std::int64_t(random() % 2000000) - 1000000);
        values.push_back(whole + double(random() % 16) / 16);
        values.push_back(whole / 10000 + double(random() % 10000) / 1e4);
        values.push_back(std::ldexp(double(random() >> 11), int(random() % 80) - 60));
    }
    for (const double v : values) {
        for (const bool keep : {false, true}) {
            char buffer[400];
            const auto end =
                std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
            std::string expected(buffer, end.ptr);
            const std::size_t sign = expected[0] == '-' ? 1 : 0;
            if (!keep && expected.compare(sign, 2, "0.") == 0) {
                expected.erase(sign, 1);
            }
            ASSERT_EQ(FormatFixed4(v, keep), expected) << v;
        }
    }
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
