#include "app/json_writer.h"

#include <algorithm>
#include <cmath>

namespace thermavik::app {

std::size_t Utf8CharacterLength(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = at(0);
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (i + len > s.size() || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < len; ++k) {
        if ((at(k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return len;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t copied = 0; // bytes before this one are in the output
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const std::size_t len = Utf8CharacterLength(s, i); len > 0) {
                i += len;
                continue;
            }
        }
        out.append(s, copied, i - copied);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += "\xEF\xBF\xBD";
        }
        copied = ++i;
    }
    out.append(s, copied, s.size() - copied);
    out += '"';
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

char* WriteJsonNumber(char* at, double v, int digits) {
    if (!std::isfinite(v)) {
        return std::copy_n("null", 4, at);
    }
    // The chart's coordinates are mostly whole numbers, which %g writes as integers when they
    // have no more digits than it keeps; the integer conversion is several times quicker than
    // the general one, and the state file's chart holds 2,400 of them.
    constexpr double kWhole = 1e9;
    const bool whole = digits >= 9 && v > -kWhole && v < kWhole && v == std::trunc(v) &&
                       (v != 0 || !std::signbit(v)); // %g writes -0
    char* const limit = at + kLongestJsonNumber;
    return whole ? std::to_chars(at, limit, (long long)v).ptr
                 : std::to_chars(at, limit, v, std::chars_format::general, digits).ptr;
}

} // namespace thermavik::app
