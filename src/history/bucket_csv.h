#pragma once

#include "history/history.h"

#include <string>
#include <string_view>

namespace thermavik::history {

inline constexpr std::string_view kBucketsHeader = "time,min,mean,max,alarm,link\r\n";

// The buckets from `from` to `to` as CSV, a row a second: its start in UTC, the lowest, mean
// and highest reading in degrees (empty without one), the alarm and the link.
std::string BucketsCsv(const History& history, Millis from, Millis to);

} // namespace thermavik::history
