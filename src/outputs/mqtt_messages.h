#pragma once

#include "app/json_writer.h"
#include "outputs/sample.h"

#include <string>
#include <string_view>
#include <vector>

namespace thermavik::outputs {

struct MqttMessage {
    // Control messages (discovery, "online") are made anew for every session; changes of
    // alarm or link state are never dropped; of readings the oldest go first when the broker
    // is away for long.
    enum class Kind { Control, Change, Reading };
    std::string topic;
    std::string payload;
    bool retain = true;
    Kind kind = Kind::Reading;
};

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";
inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

// PREFIX/ID/state: the board's last sample as JSON, retained.
std::string StateTopic(std::string_view prefix, std::string_view boardId);
// PREFIX/ID/availability: "online" while a monitor publishes for the board, "offline" after
// (the broker's last will when the monitor dies).
std::string AvailabilityTopic(std::string_view prefix, std::string_view boardId);

// {"time":..., "temperature":25.5000, "sensor_id":..., "sensor_status":"ok", "alarm":"none",
//  "link":"ok", "port":"COM3", "reading":true, "seq":17, "dropped":0}. The temperature is the
// window's text as a JSON number, null without a reading.
std::string StatePayload(const Sample& sample, long seq, long dropped);

// Home Assistant's discovery: a temperature sensor and binary sensors for the high alarm, the
// low alarm and the link, all of one device named for the board.
std::vector<MqttMessage> DiscoveryMessages(std::string_view prefix, std::string_view boardId,
                                           std::string_view version);

// A JSON string, quoted and escaped: the payloads write their strings as the state file does.
using app::JsonString;

} // namespace thermavik::outputs
