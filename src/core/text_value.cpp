#include "core/text_value.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace thermavik::core {

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

double NumericValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    const std::size_t start = i;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    double value = 0;
    std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
    return value;
}

std::string FormatFixed4(double value, bool keepLeadingZero) {
    char buffer[400];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, end.ptr);
    if (!keepLeadingZero) {
        const std::size_t digits = text[0] == '-' ? 1 : 0;
        if (text.compare(digits, 2, "0.") == 0) {
            text.erase(digits, 1);
        }
    }
    return text;
}

std::string ShortestText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, end.ptr};
}

void AppendHexPlain(std::string& text, std::int64_t value) {
    auto v = static_cast<std::uint64_t>(value);
    char buffer[16];
    char* start = buffer + sizeof buffer;
    do {
        *--start = kHexDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    text.append(start, buffer + sizeof buffer);
}

std::string HexTwoDigits(std::uint8_t value) {
    std::string text;
    AppendHexTwoDigits(text, value);
    return text;
}

std::string HexPlain(std::int64_t value) {
    std::string text;
    AppendHexPlain(text, value);
    return text;
}

} // namespace thermavik::core
