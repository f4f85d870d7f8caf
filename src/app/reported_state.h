#pragma once

#include "ui/link_state.h"

#include <string_view>

namespace thermavik::app {

// The alarm the outputs and the history report (SettledAlarm judges it).
enum class Alarm { None, High, Low };

std::string_view LinkName(ui::LinkState link); // "ok", "timeout", "sync", "checksum", "closed"
std::string_view AlarmName(Alarm alarm);       // "none", "high", "low"

// The record's first line. RFC 4180: comma separated, CR LF, fields quoted where needed.
inline constexpr std::string_view kRecordHeader =
    "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n";

} // namespace thermavik::app
