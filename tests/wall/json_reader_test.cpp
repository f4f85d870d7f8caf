/*
 * Checks a JSON reader that gives either a value or an error text and holds its input to limits on
 * length, nesting, string size and member count. The table runs it with small limits, mostly in
 * pairs at a limit and just past it, followed by malformed texts; the last two tests use the
 * default limits to check lookup by name and the position given in an error.
 */
#include "wall/json_reader.h"

#include <gtest/gtest.h>

namespace thermavik::wall {
namespace {

struct ReaderCase {
    const char* name;
    std::string text;
    bool taken;
};

std::string Nested(int depth) {
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// A small limit in each direction, so that the cases stay short.
constexpr JsonLimits kSmall{64, 3, 8, 4};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonReaderLimits : public ::testing::TestWithParam<ReaderCase> {};

// Value and error exclude each other: a text taken leaves the error empty, and a refusal must say
// why.
TEST_P(JsonReaderLimits, TakesWhatIsWithinTheLimitsAndRefusesTheRest) {
    const ReaderCase& c = GetParam();
    const JsonRead read = ReadJson(c.text, kSmall);
    EXPECT_EQ(read.value.has_value(), c.taken) << read.error;
    EXPECT_EQ(read.error.empty(), c.taken);
}

// LengthAtTheLimit is 8 bytes of string and 56 spaces, 64 in all. In EscapesCountDecoded four
// escapes take 24 characters but decode to 4 * 2 = 8 bytes of UTF-8, so the string limit applies
// to the decoded text. NulByte passes its length of 4, since the constructor would otherwise stop
// at the zero byte and test a cut array instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderLimits,
    ::testing::Values(
        ReaderCase{"Object", R"({"a":1,"b":[true,null]})", true},
        ReaderCase{"DepthAtTheLimit", Nested(3), true},
        ReaderCase{"DepthPastTheLimit", Nested(4), false},
        ReaderCase{"DeepGarbage", std::string(100000, '['), false},
        ReaderCase{"LengthAtTheLimit", "\"" + std::string(6, 'x') + "\"" + std::string(56, ' '),
                   true},
        ReaderCase{"LengthPastTheLimit", std::string(65, ' ') + "1", false},
        ReaderCase{"StringAtTheLimit", "\"abcdefgh\"", true},
        ReaderCase{"StringPastTheLimit", "\"abcdefghi\"", false},
        ReaderCase{"EscapesCountDecoded", R"("\u00e9\u00e9\u00e9\u00e9")", true},
        ReaderCase{"MembersAtTheLimit", "[1,2,3,4]", true},
        ReaderCase{"MembersPastTheLimit", "[1,2,3,4,5]", false},
        ReaderCase{"ObjectMembersPastTheLimit", R"({"a":1,"b":2,"c":3,"d":4,"e":5})", false},
        ReaderCase{"Empty", "", false}, ReaderCase{"CutObject", R"({"a":)", false},
        ReaderCase{"CutString", "\"abc", false}, ReaderCase{"TrailingText", "1 2", false},
        ReaderCase{"TrailingComma", "[1,]", false}, ReaderCase{"BareWord", "nope", false},
        ReaderCase{"LeadingZero", "01", false}, ReaderCase{"HugeNumber", "1e999", false},
        ReaderCase{"NumberWithoutDigits", "-", false},
        ReaderCase{"ControlInString", std::string("\"a\x01\""), false},
        ReaderCase{"NotUtf8", std::string("\"\xff\""), false},
        ReaderCase{"Utf8", "\"\xe6\xb8\xa9\"", true},
        ReaderCase{"LoneSurrogate", R"("\ud800")", false},
        ReaderCase{"SurrogatePair", R"("\ud83d\ude00")", true},
        ReaderCase{"BadEscape", R"("\x")", false},
        ReaderCase{"NulByte", std::string("[1\0]", 4), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, ReadsTheMembersOfAState) {
    const JsonRead read = ReadJson(
        R"({"temperature":25.5,"alarm":"high","reading":true,"q":{"degrading":false},"n":null})");
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ(read.value->numberAt("temperature"), 25.5);
    EXPECT_EQ(read.value->textAt("alarm"), "high");
    EXPECT_EQ(read.value->booleanAt("reading"), true);
    EXPECT_EQ(read.value->member("q")->booleanAt("degrading"), false);
    // A null and a member of another type both read as absent, so a caller need not check the type
    // first.
    EXPECT_EQ(read.value->numberAt("n"), std::nullopt);
    EXPECT_EQ(read.value->textAt("temperature"), std::nullopt);
}

TEST(JsonReader, NamesWhereItWentWrong) {
    // Bytes are counted from 0: the bracket, the 1 and the comma are 0 to 2, so x is byte 3.
    EXPECT_EQ(ReadJson("[1,x]").error, "not a JSON value at byte 3");
}

} // namespace
} // namespace thermavik::wall
