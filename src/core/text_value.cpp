#include "core/text_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
    const bool negative = i < text.size() && text[i] == '-';
    i += negative ? 1 : 0;
    // The digits as a whole number, counted from the first that is not 0, and the decimals.
    std::uint64_t digits = 0;
    int significant = 0;
    int decimals = 0;
    bool anyDigit = false;
    for (bool point = false; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigit(c)) {
            break;
        }
        anyDigit = true;
        digits = digits * 10 + std::uint64_t(c - '0');
        significant += (significant > 0 || digits > 0) ? 1 : 0;
        decimals += point ? 1 : 0;
    }
    if (!anyDigit) {
        return 0.0;
    }
    // With up to 15 digits and 22 decimals, the whole number and the power of ten are both
    // exact doubles, so one division gives the correctly rounded value, as from_chars would.
    // Temperatures and limits always take this way.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significant <= 15 && decimals <= 22) {
        const double value = double(digits) / kPowersOfTen[decimals];
        return negative ? -value : value;
    }
    double value = 0;
    std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
    return value;
}

std::string FormatFixed4(double value, bool keepLeadingZero) {
    char buffer[400];
    char* end = buffer;
    // A value that is a whole number of ten-thousandths, to within rounding, is written from
    // that number: below 2^51 its distance from the true product is under a quarter, so it is
    // what to_chars rounds to. Sixteenths of a degree and the limits always take this way.
    const double scaled = value * 10000;
    if (std::fabs(scaled) < 0x1p51 && scaled == std::trunc(scaled)) {
        auto units = static_cast<std::uint64_t>(std::fabs(scaled));
        char digits[24];
        char* d = digits + sizeof digits;
        for (int k = 0; k < 5 || units != 0; ++k) { // at least one digit before the point
            *--d = char('0' + units % 10);
            units /= 10;
            if (k == 3) {
                *--d = '.';
            }
        }
        if (std::signbit(value)) {
            *end++ = '-';
        }
        end = std::copy(d, digits + sizeof digits, end);
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4).ptr;
    }
    std::string text(buffer, end);
    if (!keepLeadingZero) {
        const std::size_t digits = text[0] == '-' ? 1 : 0;
        if (text.compare(digits, 2, "0.") == 0) {
            text.erase(digits, 1);
        }
    }
    return text;
}

std::string HexTwoDigits(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0xF]};
}

std::string HexPlain(std::int64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto v = static_cast<std::uint64_t>(value);
    char buffer[16];
    char* start = buffer + sizeof buffer;
    do {
        *--start = kDigits[v & 0xF];
        v >>= 4;
    } while (v != 0);
    return {start, buffer + sizeof buffer};
}

} // namespace thermavik::core
