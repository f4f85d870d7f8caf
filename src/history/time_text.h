#pragma once

#include "history/history.h"

#include <optional>
#include <string>
#include <string_view>

namespace thermavik::history {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);

// A record's time, "2026-12-22T10:15:30.125Z" exactly (the milliseconds may be left out).
// Made for speed: a month of rows is read in a blink.
std::optional<Millis> ParseRecordTime(std::string_view text);

// A time as the command line gives it: "2026-12-22", "2026-12-22T10:15", "...T10:15:30" or
// "...T10:15:30.125", a space allowed for the T, in local time, or in UTC with a "Z" after it.
std::optional<Millis> ParseTimeOption(std::string_view text);
// The forms ParseTimeOption takes, for the help.
inline constexpr std::string_view kTimeForms =
    "YYYY-MM-DD[THH:MM[:SS[.mmm]]] in local time, or with Z for UTC";

// "2026-12-22T10:15:30.125Z".
std::string UtcMillisText(Millis time);

} // namespace thermavik::history
