#include "app/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace thermavik::app {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

TEST(JsonString, KeepsEveryWellFormedCharacterAndReplacesEveryOtherByte) {
    const std::string r = kReplacement;
    const struct {
        const char* what;
        std::string in;
        std::string out; // without the quotes
    } cases[] = {
        {"empty", "", ""},
        {"plain ASCII", "COM3 9600,n,8,1", "COM3 9600,n,8,1"},
        {"a quote and a backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"a newline, a tab and a NUL", std::string("a\nb\tc\0d", 7), "a\\u000ab\\u0009c\\u0000d"},
        {"the unit separator and DEL", "\x1F\x7F", "\\u001f\x7F"},
        {"two bytes",
         "25.5 \xC2\xB0"
         "C",
         "25.5 \xC2\xB0"
         "C"},
        {"three bytes", "\xE2\x84\x83", "\xE2\x84\x83"},
        {"four bytes", "\xF0\x9F\x8C\xA1", "\xF0\x9F\x8C\xA1"},
        {"the highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a Latin-1 byte", "caf\xE9", "caf" + r},
        {"a stray continuation byte", "\x80x", r + "x"},
        {"a cut two-byte character", "\xC3", r},
        {"a cut four-byte character", "\xF0\x9F\x8C!", r + r + r + "!"},
        {"an overlong two-byte form", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", r + r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"a byte that starts nothing", "\xFF\xFE", r + r},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.in), '"' + c.out + '"') << c.what;
    }
}

TEST(JsonString, AppendsToWhatIsThere) {
    std::string out = "[";
    AppendJsonString(out, "a");
    EXPECT_EQ(out, "[\"a\"");
}

TEST(JsonWriter, PutsCommasBetweenValuesAndNoneAfterAnOpeningOrAKey) {
    std::string out;
    JsonWriter j(out);
    j.open('{');
    j.key("s");
    j.string("x");
    j.key("n");
    j.integer(-42);
    j.key("b");
    j.boolean(true);
    j.key("f");
    j.boolean(false);
    j.key("z");
    j.null();
    j.key("t");
    j.verbatim("25.5000");
    j.key("list");
    j.open('[');
    j.number(0.5);
    j.number(3);
    j.open('{');
    j.close('}');
    j.close(']');
    j.close('}');
    EXPECT_EQ(out, "{\"s\":\"x\",\"n\":-42,\"b\":true,\"f\":false,\"z\":null,\"t\":25.5000,"
                   "\"list\":[0.5,3,{}]}");
}

TEST(JsonWriter, WritesNumbersAsPercentGWithNullForWhatJsonCannotHold) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0, 17, "0"},
        {-0.0, 9, "-0"},
        {240, 9, "240"},
        {-17, 9, "-17"},
        {0.1, 17, "0.10000000000000001"},
        {25.5, 9, "25.5"},
        {1e9, 9, "1e+09"},
        {std::numeric_limits<double>::infinity(), 17, "null"},
        {std::nan(""), 9, "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        JsonWriter(out).number(c.value, c.digits);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

} // namespace
} // namespace thermavik::app
