#pragma once

#include "app/json_writer.h"
#include "outputs/link_quality.h"
#include "outputs/sample.h"

#include <chrono>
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
    // Of what a port clears of the board it left, that board (its sensor ID as one word);
    // empty for any other message. It goes whichever port writes the topics of the board the
    // session is for now, unless another port writes the topics of the board left when it goes.
    std::string ofBoardLeft{};
};

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";
inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

// The state goes out once a second while readings come, at every change, and at least this
// often while nothing else does (a silent board, a link down).
inline constexpr std::chrono::seconds kStateRefresh{10};
// Home Assistant shows an entity whose state is older than this as unavailable: three
// refreshes missed, so a monitor that stalls without dying (no last will) is seen within half
// a minute, and a broker that is slow for a while is not.
inline constexpr std::chrono::seconds kStateExpiry{30};

// The board's ID in topics: its sensor ID as one word, eight bytes in hex.
inline constexpr std::size_t kBoardIdLength = 16;

// PREFIX/ID/state: the board's last sample as JSON, retained.
std::string StateTopic(std::string_view prefix, std::string_view boardId);
// PREFIX/ID/availability/MONITOR: "online" while the monitor MONITOR publishes for the board;
// at its clean end "offline", then cleared, and "offline" (the broker's last will) when it
// dies. Each monitor of a board says its own, so that one that ends leaves the board to
// another that still publishes it.
std::string AvailabilityTopic(std::string_view prefix, std::string_view boardId,
                              std::string_view monitorId);
// PREFIX/monitor/MONITOR/availability: "online" while the process MONITOR is connected, its
// connection's will "offline", for a process that publishes many boards over one connection.
std::string ProcessAvailabilityTopic(std::string_view prefix, std::string_view monitorId);
// PREFIX/ID/availability, where earlier versions said the availability of the board's one
// monitor: cleared at every connection, so that no word of theirs stays.
std::string SharedAvailabilityTopic(std::string_view prefix, std::string_view boardId);

// The monitor in topics: the computer's name and the process ("lab-pc-4711"), of letters,
// digits, '.', '-' and '_' only.
inline constexpr std::size_t kMonitorIdLength = 85; // at most
std::string MonitorId(std::string_view host, long processId);

// {"time":..., "temperature":25.5000, "reading_time":..., "sensor_id":...,
//  "sensor_status":"ok", "alarm":"none", "link":"ok", "port":"COM3", "reading":true,
//  "seq":17, "dropped":0}. The temperature, its time and the sensor's status are those of the
// newest reading, whether or not this sample brought it (`reading`); the temperature is the
// window's text as a JSON number, null before any reading and with a sensor error. With the
// link's quality, its "link_quality" (WriteLinkQuality) follows.
std::string StatePayload(const Sample& sample, long seq, long dropped,
                         const LinkQualityFigures* quality = nullptr);

// Where Home Assistant's discovery goes and what it says of the monitor.
struct Discovery {
    std::string prefix{kDiscoveryPrefix};
    std::string supportUrl; // the origin's support_url; left out when empty
    // A further availability of the entities, of the process whose one connection publishes
    // many boards (ProcessAvailabilityTopic); left out when empty.
    std::string processAvailability;
};

// Home Assistant's discovery: a temperature sensor and binary sensors for the high alarm, the
// low alarm, the link and a problem of the sensor, with the link's quality as diagnostic
// entities (sensors of its frames a second, checksum and sync errors a minute and the time
// since the last reading, a binary sensor of a degrading link), all of one device named for
// the board, of the board's model; the monitor's version is the origin's. The entities are
// available as the latest word says: the availability of the monitor that discovered them, or
// a state from any monitor of the board.
std::vector<MqttMessage> DiscoveryMessages(std::string_view prefix, std::string_view boardId,
                                           std::string_view monitorId, std::string_view version,
                                           const Discovery& discovery = {},
                                           std::string_view model = kUnknownModel);

// Empty retained messages that clear what the broker keeps of a board: its state, its
// availability and, where it was discovered, its entities (which Home Assistant then removes).
std::vector<MqttMessage> ClearingMessages(std::string_view prefix, std::string_view boardId,
                                          std::string_view monitorId, const Discovery* discovery);

// Why the broker could not carry the topics the monitor builds under a prefix (bytes that are
// not UTF-8, a control character, a wildcard, a leading '$', a topic past the protocol's
// 65535 bytes); empty when it can.
std::string StatePrefixProblem(std::string_view prefix);
std::string DiscoveryPrefixProblem(std::string_view prefix);

// A JSON string, quoted and escaped: the payloads write their strings as the state file does.
using app::JsonString;

} // namespace thermavik::outputs
