#include "core/text_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    std::string number;
    if (i < text.size() && text[i] == '-') {
        number += '-';
        ++i;
    }
    bool anyDigit = false;
    while (i < text.size() && IsDigit(text[i])) {
        number += text[i++];
        anyDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && IsDigit(text[i])) {
            number += text[i++];
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    return std::strtod(number.c_str(), nullptr);
}

std::string FormatFixed4(double value, bool keepLeadingZero) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string text = buffer;
    if (!keepLeadingZero) {
        const std::size_t digits = text[0] == '-' ? 1 : 0;
        if (text.compare(digits, 2, "0.") == 0) {
            text.erase(digits, 1);
        }
    }
    return text;
}

std::string HexTwoDigits(std::uint8_t value) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value));
    return buffer;
}

std::string HexPlain(std::int64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
    return buffer;
}

} // namespace thermavik::core
