#include "outputs/mqtt_messages.h"

#include <cstdio>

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

std::string TextOrNull(std::string_view text) {
    return text.empty() ? std::string("null") : JsonString(text);
}

struct Entity {
    const char* component; // "sensor" or "binary_sensor"
    const char* key;
    const char* name;
    const char* deviceClass;
    const char* valueTemplate;
};

constexpr Entity kEntities[] = {
    {"sensor", "temperature", "Temperature", "temperature", "{{ value_json.temperature }}"},
    {"binary_sensor", "high_alarm", "High temperature alarm", "heat",
     "{{ 'ON' if value_json.alarm == 'high' else 'OFF' }}"},
    {"binary_sensor", "low_alarm", "Low temperature alarm", "cold",
     "{{ 'ON' if value_json.alarm == 'low' else 'OFF' }}"},
    {"binary_sensor", "link", "Link", "connectivity",
     "{{ 'ON' if value_json.link == 'ok' else 'OFF' }}"},
};

} // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string StateTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/state";
}

std::string AvailabilityTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/availability";
}

std::string StatePayload(const Sample& s, long seq, long dropped) {
    std::string p = "{\"time\":" + JsonString(UtcText(s.time));
    p += ",\"temperature\":";
    p += IsJsonNumber(s.temperature) ? s.temperature : std::string("null");
    p += ",\"sensor_id\":" + TextOrNull(s.sensorId);
    p += ",\"sensor_status\":" + TextOrNull(s.sensorStatus);
    p += ",\"alarm\":" + JsonString(AlarmName(s.alarm));
    p += ",\"link\":" + JsonString(LinkName(s.link));
    p += ",\"port\":" + JsonString(s.port);
    p += s.reading ? ",\"reading\":true" : ",\"reading\":false";
    p += ",\"seq\":" + std::to_string(seq);
    p += ",\"dropped\":" + std::to_string(dropped);
    p += '}';
    return p;
}

std::vector<MqttMessage> DiscoveryMessages(std::string_view prefix, std::string_view boardId,
                                           std::string_view version) {
    const std::string id(boardId);
    const std::string device = "{\"identifiers\":[" + JsonString("thermavik_" + id) +
                               "],\"name\":" + JsonString("Thermavik " + id) +
                               ",\"manufacturer\":\"Tovanta\",\"model\":\"KORVEL-TEMP-01\""
                               ",\"sw_version\":" +
                               JsonString(version) + "}";
    std::vector<MqttMessage> messages;
    for (const Entity& e : kEntities) {
        const std::string uniqueId = "thermavik_" + id + "_" + e.key;
        std::string p = "{\"name\":" + JsonString(e.name);
        p += ",\"unique_id\":" + JsonString(uniqueId);
        p += ",\"object_id\":" + JsonString(uniqueId);
        p += ",\"state_topic\":" + JsonString(StateTopic(prefix, boardId));
        p += ",\"value_template\":" + JsonString(e.valueTemplate);
        p += ",\"device_class\":" + JsonString(e.deviceClass);
        if (std::string_view(e.component) == "sensor") {
            p += ",\"state_class\":\"measurement\",\"unit_of_measurement\":\"°C\"";
        }
        p += ",\"availability_topic\":" + JsonString(AvailabilityTopic(prefix, boardId));
        p += ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
        p += ",\"device\":" + device + "}";
        messages.push_back({std::string(kDiscoveryPrefix) + '/' + e.component + "/thermavik_" + id +
                                '/' + e.key + "/config",
                            std::move(p), true, MqttMessage::Kind::Control});
    }
    return messages;
}

} // namespace thermavik::outputs
