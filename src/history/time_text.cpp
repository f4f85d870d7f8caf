#include "history/time_text.h"

#include "app/clocks.h"

#include <chrono>
#include <ctime>

namespace thermavik::history {

namespace {

// The number of `count` digits at `text`, or -1 when one of them is no digit.
int Digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = unsigned(text[i]) - '0';
        if (digit > 9) {
            return -1;
        }
        value = value * 10 + int(digit);
    }
    return value;
}

struct Civil {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;

    bool valid() const {
        return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
               hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60 &&
               millis >= 0;
    }
    Millis utc() const {
        const std::int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
        return ((days * 24 + hour) * 60 + minute) * 60 * kSecond + second * kSecond + millis;
    }
};

bool At(std::string_view text, std::size_t i, char c) {
    return i < text.size() && text[i] == c;
}

// "YYYY-MM-DD", then what follows: the date's length, 0 when it is none.
std::size_t ParseDate(std::string_view text, Civil& c) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return 0;
    }
    c.year = Digits(text.data(), 4);
    c.month = Digits(text.data() + 5, 2);
    c.day = Digits(text.data() + 8, 2);
    return 10;
}

// "HH:MM[:SS[.mmm]]" at `i`; returns the position after it, 0 when it is malformed.
std::size_t ParseClock(std::string_view text, std::size_t i, Civil& c) {
    if (text.size() < i + 5 || text[i + 2] != ':') {
        return 0;
    }
    c.hour = Digits(text.data() + i, 2);
    c.minute = Digits(text.data() + i + 3, 2);
    i += 5;
    if (At(text, i, ':')) {
        if (text.size() < i + 3) {
            return 0;
        }
        c.second = Digits(text.data() + i + 1, 2);
        i += 3;
        if (At(text, i, '.')) {
            if (text.size() < i + 4) {
                return 0;
            }
            c.millis = Digits(text.data() + i + 1, 3);
            i += 4;
        }
    }
    return i;
}

// Local civil time to UTC through the C library, which knows the zone and its summer time.
std::optional<Millis> LocalToUtc(const Civil& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) {
        return std::nullopt;
    }
    return Millis(t) * kSecond + c.millis;
}

} // namespace

std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = unsigned(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

std::optional<Millis> ParseRecordTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ, or without .mmm
    if ((text.size() != 24 && text.size() != 20) || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z') {
        return std::nullopt;
    }
    const char* p = text.data();
    Civil c;
    c.year = Digits(p, 4);
    c.month = Digits(p + 5, 2);
    c.day = Digits(p + 8, 2);
    c.hour = Digits(p + 11, 2);
    c.minute = Digits(p + 14, 2);
    c.second = Digits(p + 17, 2);
    if (text.size() == 24) {
        c.millis = text[19] == '.' ? Digits(p + 20, 3) : -1;
    }
    if (!c.valid()) {
        return std::nullopt;
    }
    return c.utc();
}

std::optional<Millis> ParseTimeOption(std::string_view text) {
    Civil c;
    std::size_t i = ParseDate(text, c);
    if (i == 0) {
        return std::nullopt;
    }
    if (At(text, i, 'T') || At(text, i, ' ')) {
        i = ParseClock(text, i + 1, c);
        if (i == 0) {
            return std::nullopt;
        }
    }
    const bool utc = At(text, i, 'Z');
    if (i + (utc ? 1 : 0) != text.size() || !c.valid()) {
        return std::nullopt;
    }
    return utc ? std::optional<Millis>(c.utc()) : LocalToUtc(c);
}

std::string UtcMillisText(Millis time) {
    return app::UtcText(app::Clock::time_point(std::chrono::milliseconds(time)));
}

} // namespace thermavik::history
