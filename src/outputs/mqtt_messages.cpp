#include "outputs/mqtt_messages.h"

#include "app/json_writer.h"

#include <algorithm>

namespace thermavik::outputs {

namespace {

// The window's temperature texts ("25.5000", "-0.0625") are JSON numbers as they stand.
bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        ++i;
    }
    const std::size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    if (i == digits || (t[digits] == '0' && i - digits > 1)) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        if (i == fraction) {
            return false;
        }
    }
    return i == t.size();
}

void TextOrNull(app::JsonWriter& j, std::string_view text) {
    text.empty() ? j.null() : j.string(text);
}

struct Entity {
    const char* component; // "sensor" or "binary_sensor"
    const char* key;
    const char* name;
    const char* deviceClass; // none where null
    const char* valueTemplate;
    const char* unit = nullptr; // of a sensor
    bool diagnostic = false;    // of the link, not of the temperature
};

// A null temperature renders as "None", which Home Assistant takes for an unknown state.
constexpr Entity kEntities[] = {
    {"sensor", "temperature", "Temperature", "temperature", "{{ value_json.temperature }}", "°C"},
    {"binary_sensor", "high_alarm", "High temperature alarm", "heat",
     "{{ 'ON' if value_json.alarm == 'high' else 'OFF' }}"},
    {"binary_sensor", "low_alarm", "Low temperature alarm", "cold",
     "{{ 'ON' if value_json.alarm == 'low' else 'OFF' }}"},
    {"binary_sensor", "link", "Link", "connectivity",
     "{{ 'ON' if value_json.link == 'ok' else 'OFF' }}"},
    {"binary_sensor", "sensor_status", "Sensor status", "problem",
     "{{ 'ON' if value_json.sensor_status == 'error' else 'OFF' }}"},
    {"sensor", "frames_per_second", "Frames per second", nullptr,
     "{{ value_json.link_quality.frames_per_second }}", "frames/s", true},
    {"sensor", "checksum_errors_per_minute", "Checksum errors per minute", nullptr,
     "{{ value_json.link_quality.checksum_errors_per_minute }}", "errors/min", true},
    {"sensor", "sync_errors_per_minute", "Sync errors per minute", nullptr,
     "{{ value_json.link_quality.sync_errors_per_minute }}", "errors/min", true},
    {"sensor", "seconds_since_reading", "Time since the last reading", "duration",
     "{{ value_json.link_quality.seconds_since_reading }}", "s", true},
    {"binary_sensor", "link_degrading", "Link degrading", "problem",
     "{{ 'ON' if value_json.link_quality.degrading else 'OFF' }}", nullptr, true},
};

std::string DiscoveryTopic(std::string_view discoveryPrefix, const Entity& e,
                           std::string_view boardId) {
    return std::string(discoveryPrefix) + '/' + e.component + "/thermavik_" + std::string(boardId) +
           '/' + e.key + "/config";
}

// The one device the board's entities belong to.
void Device(app::JsonWriter& j, const std::string& id, std::string_view model) {
    j.open('{');
    j.key("identifiers");
    j.open('[');
    j.string("thermavik_" + id);
    j.close(']');
    j.key("name");
    j.string("Thermavik " + id);
    j.key("manufacturer");
    j.string("Tovanta");
    j.key("model");
    j.string(model);
    j.close('}');
}

// The program that publishes the entities.
void Origin(app::JsonWriter& j, std::string_view version, std::string_view supportUrl) {
    j.open('{');
    j.key("name");
    j.string("Thermavik");
    j.key("sw_version");
    j.string(version);
    if (!supportUrl.empty()) {
        j.key("support_url");
        j.string(supportUrl);
    }
    j.close('}');
}

struct Board {
    std::string_view prefix; // of the state and availability topics
    std::string id;
    std::string_view monitorId;
    std::string_view version;
    std::string_view supportUrl;
    std::string_view model;
    std::string_view processAvailability;
};

// The monitor's own availability, and any state of the board (from whichever monitor) as
// "online": whichever came last decides, so a monitor that ends leaves the entities available
// while another still publishes the board.
void Availability(app::JsonWriter& j, const Board& b) {
    j.key("availability");
    j.open('[');
    j.open('{');
    j.key("topic");
    j.string(AvailabilityTopic(b.prefix, b.id, b.monitorId));
    j.key("payload_available");
    j.string(kOnline);
    j.key("payload_not_available");
    j.string(kOffline);
    j.close('}');
    if (!b.processAvailability.empty()) {
        // The will of a connection that many boards share is the process's own.
        j.open('{');
        j.key("topic");
        j.string(b.processAvailability);
        j.key("payload_available");
        j.string(kOnline);
        j.key("payload_not_available");
        j.string(kOffline);
        j.close('}');
    }
    j.open('{');
    j.key("topic");
    j.string(StateTopic(b.prefix, b.id));
    j.key("value_template");
    j.string("{{ 'online' }}");
    j.close('}');
    j.close(']');
    j.key("availability_mode");
    j.string("latest");
}

// The discovery payload of one entity.
std::string EntityConfig(const Entity& e, const Board& b) {
    const std::string uniqueId = "thermavik_" + b.id + "_" + e.key;
    std::string p;
    app::JsonWriter j(p);
    j.open('{');
    const auto text = [&](std::string_view name, std::string_view value) {
        j.key(name);
        j.string(value);
    };
    text("name", e.name);
    text("unique_id", uniqueId);
    text("default_entity_id", std::string(e.component) + '.' + uniqueId);
    text("state_topic", StateTopic(b.prefix, b.id));
    text("value_template", e.valueTemplate);
    if (e.deviceClass != nullptr) {
        text("device_class", e.deviceClass);
    }
    if (std::string_view(e.component) == "sensor") {
        text("state_class", "measurement");
        text("unit_of_measurement", e.unit);
    }
    if (e.diagnostic) {
        text("entity_category", "diagnostic");
    }
    j.key("expire_after");
    j.integer(kStateExpiry.count());
    Availability(j, b);
    j.key("device");
    Device(j, b.id, b.model);
    j.key("origin");
    Origin(j, b.version, b.supportUrl);
    j.close('}');
    return p;
}

// Whether the character at `i` is a control character (C0, DEL or C1).
bool IsControl(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    return c < 0x20 || c == 0x7F ||
           (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0);
}

// Why the broker could not carry topics that begin with `prefix` and are at most `longest`.
std::string TopicProblem(std::string_view prefix, std::size_t longest) {
    constexpr std::size_t kLongestTopic = 65535; // MQTT's length field is two bytes
    if (prefix.empty()) {
        return "is empty";
    }
    if (prefix.front() == '$') {
        return "begins with $, which brokers keep for their own topics";
    }
    for (std::size_t i = 0; i < prefix.size();) {
        if (prefix[i] == '+' || prefix[i] == '#') {
            return "holds the wildcard " + std::string(1, prefix[i]);
        }
        if (IsControl(prefix, i)) {
            return "holds a control character";
        }
        const auto c = static_cast<unsigned char>(prefix[i]);
        const std::size_t length = c < 0x80 ? 1 : app::Utf8CharacterLength(prefix, i);
        if (length == 0) {
            return "is not UTF-8";
        }
        i += length;
    }
    if (longest > kLongestTopic) {
        return "makes topics of " + std::to_string(longest) + " bytes, more than the " +
               std::to_string(kLongestTopic) + " MQTT allows";
    }
    return {};
}

} // namespace

std::string StateTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/state";
}

std::string AvailabilityTopic(std::string_view prefix, std::string_view boardId,
                              std::string_view monitorId) {
    return SharedAvailabilityTopic(prefix, boardId) + '/' + std::string(monitorId);
}

std::string ProcessAvailabilityTopic(std::string_view prefix, std::string_view monitorId) {
    return std::string(prefix) + "/monitor/" + std::string(monitorId) + "/availability";
}

std::string SharedAvailabilityTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/availability";
}

std::string MonitorId(std::string_view host, long processId) {
    constexpr std::size_t kLongestHost = 64;
    std::string id;
    for (const char c : host.substr(0, kLongestHost)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        id += plain ? c : '_';
    }
    return (id.empty() ? "monitor" : id) + '-' + std::to_string(processId);
}

std::string StatePayload(const Sample& s, long seq, long dropped,
                         const LinkQualityFigures* quality) {
    const Reading last = s.lastReading.value_or(Reading{});
    std::string p;
    app::JsonWriter j(p);
    j.open('{');
    j.key("time");
    j.string(app::UtcText(s.time));
    j.key("temperature");
    IsJsonNumber(last.temperature) ? j.verbatim(last.temperature) : j.null();
    j.key("reading_time");
    s.lastReading ? j.string(app::UtcText(last.time)) : j.null();
    j.key("sensor_id");
    TextOrNull(j, s.sensorId);
    j.key("sensor_status");
    TextOrNull(j, last.sensorStatus);
    j.key("alarm");
    j.string(app::AlarmName(s.alarm));
    j.key("link");
    j.string(app::LinkName(s.link));
    j.key("port");
    j.string(s.port);
    j.key("reading");
    j.boolean(s.reading);
    j.key("seq");
    j.integer(seq);
    j.key("dropped");
    j.integer(dropped);
    if (quality != nullptr) {
        WriteLinkQuality(j, *quality);
    }
    j.close('}');
    return p;
}

std::vector<MqttMessage> DiscoveryMessages(std::string_view prefix, std::string_view boardId,
                                           std::string_view monitorId, std::string_view version,
                                           const Discovery& discovery, std::string_view model) {
    const std::string_view process = discovery.processAvailability;
    const Board board{prefix, std::string(boardId), monitorId, version, discovery.supportUrl, model,
                      process};
    std::vector<MqttMessage> messages;
    for (const Entity& e : kEntities) {
        messages.push_back({DiscoveryTopic(discovery.prefix, e, boardId), EntityConfig(e, board),
                            true, MqttMessage::Kind::Control});
    }
    return messages;
}

std::vector<MqttMessage> ClearingMessages(std::string_view prefix, std::string_view boardId,
                                          std::string_view monitorId, const Discovery* discovery) {
    std::vector<MqttMessage> messages;
    const auto clear = [&](std::string topic) {
        messages.push_back({std::move(topic), {}, true, MqttMessage::Kind::Change});
    };
    if (discovery != nullptr) {
        for (const Entity& e : kEntities) {
            clear(DiscoveryTopic(discovery->prefix, e, boardId));
        }
    }
    clear(StateTopic(prefix, boardId));
    clear(AvailabilityTopic(prefix, boardId, monitorId));
    return messages;
}

std::string StatePrefixProblem(std::string_view prefix) {
    const std::string longest =
        AvailabilityTopic(prefix, std::string(kBoardIdLength, 'X'),
                          std::string(kMonitorIdLength, 'M')); // longer than the state's
    return TopicProblem(prefix, longest.size());
}

std::string DiscoveryPrefixProblem(std::string_view prefix) {
    std::size_t longest = 0;
    for (const Entity& e : kEntities) {
        longest =
            std::max(longest, DiscoveryTopic(prefix, e, std::string(kBoardIdLength, 'X')).size());
    }
    return TopicProblem(prefix, longest);
}

} // namespace thermavik::outputs
