#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace thermavik::core {

// The value of the leading decimal number of a text: blanks skipped, an optional "-",
// digits, an optional "." and digits; 0 when there is none. Temperatures and limits are
// kept as texts and every comparison reads them back through this.
double NumericValue(std::string_view text);

// The numeric value of a text that seldom changes (a limit, a steady temperature), read again
// only when the text differs from the last one given.
class TextValue {
public:
    double of(std::string_view text) {
        if (!read_ || text != text_) {
            text_.assign(text);
            value_ = NumericValue(text);
            read_ = true;
        }
        return value_;
    }

private:
    std::string text_;
    double value_ = 0;
    bool read_ = false;
};

// A value in the pattern "###.0000" (no digit before the point below 1) or, with
// keepLeadingZero, "###0.0000". Values are rounded to four decimals.
std::string FormatFixed4(double value, bool keepLeadingZero);

// The shortest text that reads back as the value: "30", "25.5", "-0.0625".
std::string ShortestText(double value);

// Upper-case hexadecimal: two digits with a leading zero, or plain without leading zeros.
std::string HexTwoDigits(std::uint8_t value);
std::string HexPlain(std::int64_t value);
// The same, appended to `text` (a frame's texts are built of them, chunk after chunk).
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline void AppendHexTwoDigits(std::string& text, std::uint8_t value) {
    text.push_back(kHexDigits[value >> 4]);
    text.push_back(kHexDigits[value & 0xF]);
}
void AppendHexPlain(std::string& text, std::int64_t value);

} // namespace thermavik::core
