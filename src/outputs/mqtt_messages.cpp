#include "outputs/mqtt_messages.h"

#include "app/json_writer.h"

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

// The one device the board's entities belong to.
void Device(app::JsonWriter& j, const std::string& id, std::string_view version) {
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
    j.string("KORVEL-TEMP-01");
    j.key("sw_version");
    j.string(version);
    j.close('}');
}

// The discovery payload of one entity.
std::string EntityConfig(const Entity& e, std::string_view prefix, const std::string& id,
                         std::string_view version) {
    const std::string uniqueId = "thermavik_" + id + "_" + e.key;
    std::string p;
    app::JsonWriter j(p);
    j.open('{');
    const auto text = [&](std::string_view name, std::string_view value) {
        j.key(name);
        j.string(value);
    };
    text("name", e.name);
    text("unique_id", uniqueId);
    text("object_id", uniqueId);
    text("state_topic", StateTopic(prefix, id));
    text("value_template", e.valueTemplate);
    text("device_class", e.deviceClass);
    if (std::string_view(e.component) == "sensor") {
        text("state_class", "measurement");
        text("unit_of_measurement", "°C");
    }
    text("availability_topic", AvailabilityTopic(prefix, id));
    text("payload_available", kOnline);
    text("payload_not_available", kOffline);
    j.key("device");
    Device(j, id, version);
    j.close('}');
    return p;
}

} // namespace

std::string StateTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/state";
}

std::string AvailabilityTopic(std::string_view prefix, std::string_view boardId) {
    return std::string(prefix) + '/' + std::string(boardId) + "/availability";
}

std::string StatePayload(const Sample& s, long seq, long dropped) {
    std::string p;
    app::JsonWriter j(p);
    j.open('{');
    j.key("time");
    j.string(UtcText(s.time));
    j.key("temperature");
    IsJsonNumber(s.temperature) ? j.verbatim(s.temperature) : j.null();
    j.key("sensor_id");
    TextOrNull(j, s.sensorId);
    j.key("sensor_status");
    TextOrNull(j, s.sensorStatus);
    j.key("alarm");
    j.string(AlarmName(s.alarm));
    j.key("link");
    j.string(LinkName(s.link));
    j.key("port");
    j.string(s.port);
    j.key("reading");
    j.boolean(s.reading);
    j.key("seq");
    j.integer(seq);
    j.key("dropped");
    j.integer(dropped);
    j.close('}');
    return p;
}

std::vector<MqttMessage> DiscoveryMessages(std::string_view prefix, std::string_view boardId,
                                           std::string_view version) {
    const std::string id(boardId);
    std::vector<MqttMessage> messages;
    for (const Entity& e : kEntities) {
        messages.push_back({std::string(kDiscoveryPrefix) + '/' + e.component + "/thermavik_" + id +
                                '/' + e.key + "/config",
                            EntityConfig(e, prefix, id, version), true,
                            MqttMessage::Kind::Control});
    }
    return messages;
}

} // namespace thermavik::outputs
