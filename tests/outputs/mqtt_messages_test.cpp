#include "outputs/mqtt_messages.h"

#include "support/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace thermavik::outputs {
namespace {

Sample AReading() {
    Sample s;
    s.time = app::Clock::time_point(std::chrono::milliseconds(1'798'000'123'456));
    s.reading = true;
    s.temperature = "25.5000";
    s.sensorId = "28 0A C5 3E 04 00 00 9B";
    s.sensorStatus = "ok";
    s.alarm = app::Alarm::None;
    s.link = ui::LinkState::Ok;
    s.port = "COM3";
    s.lastReading = ReadingOf(s);
    return s;
}

TEST(StatePayload, IsOneJsonObjectWithTheWindowsTemperatureAsANumber) {
    EXPECT_EQ(StatePayload(AReading(), 7, 2),
              "{\"time\":\"2026-12-23T04:28:43.456Z\",\"temperature\":25.5000,"
              "\"reading_time\":\"2026-12-23T04:28:43.456Z\","
              "\"sensor_id\":\"28 0A C5 3E 04 00 00 9B\",\"sensor_status\":\"ok\","
              "\"alarm\":\"none\",\"link\":\"ok\",\"port\":\"COM3\",\"reading\":true,\"seq\":7,"
              "\"dropped\":2}");
    Sample fault = AReading();
    fault.reading = false;
    fault.temperature.clear();
    fault.sensorStatus.clear();
    fault.lastReading.reset(); // no reading yet
    fault.link = ui::LinkState::Timeout;
    fault.alarm = app::Alarm::High;
    EXPECT_EQ(StatePayload(fault, 8, 0),
              "{\"time\":\"2026-12-23T04:28:43.456Z\",\"temperature\":null,"
              "\"reading_time\":null,"
              "\"sensor_id\":\"28 0A C5 3E 04 00 00 9B\",\"sensor_status\":null,"
              "\"alarm\":\"high\",\"link\":\"timeout\",\"port\":\"COM3\",\"reading\":false,"
              "\"seq\":8,\"dropped\":0}");
}

TEST(StatePayload, OnlyATemperatureThatIsAJsonNumberStandsUnquoted) {
    const struct {
        const char* text;
        const char* json;
    } cases[] = {{"-0.0000", "-0.0000"}, {"0.0625", "0.0625"}, {"125.9375", "125.9375"},
                 {"", "null"},           {"0x1", "null"},      {"1.", "null"},
                 {"01.5", "null"},       {"-", "null"}};
    for (const auto& c : cases) {
        Sample s = AReading();
        s.temperature = c.text;
        s.lastReading = ReadingOf(s);
        EXPECT_NE(StatePayload(s, 1, 0).find(std::string("\"temperature\":") + c.json + ","),
                  std::string::npos)
            << c.text;
    }
}

TEST(Discovery, ASensorAndFourBinarySensorsOfOneDevice) {
    const auto messages = DiscoveryMessages("lab", "280AC53E0400009B", "pc-COM3", "0.1.0");
    ASSERT_EQ(messages.size(), 10u); // with the link's five after them
    const char* topics[] = {
        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/high_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/low_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/link/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/sensor_status/config"};
    for (std::size_t i = 0; i < 5; ++i) {
        const MqttMessage& m = messages[i];
        EXPECT_EQ(m.topic, topics[i]);
        EXPECT_TRUE(m.retain);
        EXPECT_EQ(m.kind, MqttMessage::Kind::Control);
        for (const char* part :
             {"\"state_topic\":\"lab/280AC53E0400009B/state\"",
              "\"availability\":[{\"topic\":\"lab/280AC53E0400009B/availability/pc-COM3\","
              "\"payload_available\":\"online\",\"payload_not_available\":\"offline\"},"
              "{\"topic\":\"lab/280AC53E0400009B/state\",\"value_template\":\"{{ 'online' }}\"}],"
              "\"availability_mode\":\"latest\"",
              "\"identifiers\":[\"thermavik_280AC53E0400009B\"]", "\"sw_version\":\"0.1.0\""}) {
            EXPECT_NE(m.payload.find(part), std::string::npos) << m.topic << " " << part;
        }
    }
    EXPECT_NE(messages[0].payload.find("\"unit_of_measurement\":\"°C\""), std::string::npos);
    EXPECT_NE(messages[1].payload.find("value_json.alarm == 'high'"), std::string::npos);
    EXPECT_NE(messages[3].payload.find("\"device_class\":\"connectivity\""), std::string::npos);
}

TEST(Discovery, ABoardOfASharedConnectionIsAlsoAvailableAsItsProcessIs) {
    Discovery discovery;
    discovery.processAvailability = ProcessAvailabilityTopic("lab", "pc-4711");
    EXPECT_EQ(discovery.processAvailability, "lab/monitor/pc-4711/availability");
    for (const MqttMessage& m :
         DiscoveryMessages("lab", "280AC53E0400009B", "pc-4711", "0.1.0", discovery)) {
        EXPECT_NE(m.payload.find(
                      "\"availability\":[{\"topic\":\"lab/280AC53E0400009B/availability/pc-4711\","
                      "\"payload_available\":\"online\",\"payload_not_available\":\"offline\"},"
                      "{\"topic\":\"lab/monitor/pc-4711/availability\","
                      "\"payload_available\":\"online\",\"payload_not_available\":\"offline\"},"
                      "{\"topic\":\"lab/280AC53E0400009B/state\""),
                  std::string::npos)
            << m.payload;
    }
}

TEST(Discovery, PayloadsStayValidUtf8WhateverBytesThePrefixHolds) {
    // A prefix from the command line in Latin-1, and a cut character at its end.
    const auto messages = DiscoveryMessages("caf\xE9/\xC3", "280AC53E0400009B", "pc-COM3", "0.1.0");
    for (const MqttMessage& m : messages) {
        EXPECT_NE(m.payload.find("\"state_topic\":\"caf\xEF\xBF\xBD/\xEF\xBF\xBD/280AC53E0400009B/"
                                 "state\""),
                  std::string::npos)
            << m.topic;
        EXPECT_NE(m.payload.find("{\"topic\":\"caf\xEF\xBF\xBD/\xEF\xBF\xBD/"
                                 "280AC53E0400009B/availability/pc-COM3\""),
                  std::string::npos)
            << m.topic;
    }
}

TEST(StatePayload, ASampleWithoutAReadingCarriesTheLastReadingAndItsTime) {
    Sample change = AReading();
    change.time += std::chrono::seconds(4);
    change.reading = false;
    change.change = true;
    change.temperature.clear();
    change.sensorStatus.clear();
    change.link = ui::LinkState::Timeout;
    const std::string p = StatePayload(change, 9, 0);
    EXPECT_NE(p.find("\"time\":\"2026-12-23T04:28:47.456Z\",\"temperature\":25.5000,"
                     "\"reading_time\":\"2026-12-23T04:28:43.456Z\""),
              std::string::npos)
        << p;
    EXPECT_NE(p.find("\"sensor_status\":\"ok\""), std::string::npos) << p;
    EXPECT_NE(p.find("\"link\":\"timeout\""), std::string::npos) << p;
    EXPECT_NE(p.find("\"reading\":false"), std::string::npos) << p;
}

TEST(StatePayload, ASensorErrorHasANullTemperature) {
    Sample fault = AReading();
    fault.temperature.clear(); // as the sampler hands it over
    fault.sensorStatus = "error";
    fault.lastReading = ReadingOf(fault);
    const std::string p = StatePayload(fault, 3, 0);
    EXPECT_NE(p.find("\"temperature\":null,"), std::string::npos) << p;
    EXPECT_NE(p.find("\"sensor_status\":\"error\""), std::string::npos) << p;
}

// The part of a payload from "key":{ to its closing brace (no braces nest inside).
std::string Block(const std::string& payload, const std::string& key) {
    const std::size_t start = payload.find("\"" + key + "\":{");
    if (start == std::string::npos) {
        return {};
    }
    return payload.substr(start, payload.find('}', start) - start + 1);
}

TEST(Discovery, NamesTheEntityIdTheOriginTheBoardsModelAndWhenAStateExpires) {
    const auto messages =
        DiscoveryMessages("lab", "280AC53E0400009B", "pc-COM3", "0.1.0",
                          {"ha/disc", "https://maker.example", {}}, "KV2增强型单片机实验板");
    const char* ids[] = {"sensor.thermavik_280AC53E0400009B_temperature",
                         "binary_sensor.thermavik_280AC53E0400009B_high_alarm",
                         "binary_sensor.thermavik_280AC53E0400009B_low_alarm",
                         "binary_sensor.thermavik_280AC53E0400009B_link",
                         "binary_sensor.thermavik_280AC53E0400009B_sensor_status",
                         "sensor.thermavik_280AC53E0400009B_frames_per_second",
                         "sensor.thermavik_280AC53E0400009B_checksum_errors_per_minute",
                         "sensor.thermavik_280AC53E0400009B_sync_errors_per_minute",
                         "sensor.thermavik_280AC53E0400009B_seconds_since_reading",
                         "binary_sensor.thermavik_280AC53E0400009B_link_degrading"};
    ASSERT_EQ(messages.size(), std::size(ids));
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string& p = messages[i].payload;
        EXPECT_EQ(messages[i].topic.rfind("ha/disc/", 0), 0u) << messages[i].topic;
        EXPECT_NE(p.find(std::string("\"default_entity_id\":\"") + ids[i] + "\""),
                  std::string::npos)
            << p;
        EXPECT_EQ(p.find("object_id"), std::string::npos) << p;
        EXPECT_NE(p.find("\"expire_after\":30,"), std::string::npos) << p;
        EXPECT_EQ(Block(p, "origin"), "\"origin\":{\"name\":\"Thermavik\",\"sw_version\":\"0.1.0\","
                                      "\"support_url\":\"https://maker.example\"}");
        EXPECT_EQ(Block(p, "device"),
                  "\"device\":{\"identifiers\":[\"thermavik_280AC53E0400009B\"],"
                  "\"name\":\"Thermavik 280AC53E0400009B\",\"manufacturer\":\"Tovanta\","
                  "\"model\":\"KV2增强型单片机实验板\"}")
            << "the monitor's version is the origin's, not the board's";
    }
    EXPECT_NE(DiscoveryMessages("lab", "280AC53E0400009B", "pc-COM3", "0.1.0")[0].payload.find(
                  "\"model\":\"unknown\""),
              std::string::npos);
}

TEST(Discovery, ASensorErrorIsAProblemOfItsOwn) {
    const MqttMessage problem = DiscoveryMessages("lab", "280AC53E0400009B", "pc-COM3", "0.1.0")[4];
    EXPECT_NE(problem.payload.find("\"device_class\":\"problem\""), std::string::npos);
    EXPECT_NE(problem.payload.find("value_json.sensor_status == 'error'"), std::string::npos);
    EXPECT_NE(problem.payload.find("\"state_topic\":\"lab/280AC53E0400009B/state\""),
              std::string::npos);
}

TEST(StatePayload, WithTheLinksQualityAddsItAndChangesNothingElse) {
    const LinkQualityFigures quality{19.94, 1, 2, 0.06, true};
    const std::string plain = StatePayload(AReading(), 7, 2);
    const std::string p = StatePayload(AReading(), 7, 2, &quality);
    const testing::Json state = testing::ParseJson(p);
    const testing::Json before = testing::ParseJson(plain);
    EXPECT_EQ(state.members.size(), before.members.size() + 1);
    for (const auto& [key, value] : before.members) {
        EXPECT_EQ(state[key].text, value.text) << key;
        EXPECT_EQ(state[key].number, value.number) << key;
    }
    const testing::Json& q = state["link_quality"];
    EXPECT_EQ(q["frames_per_second"].number, 19.9);
    EXPECT_EQ(q["checksum_errors_per_minute"].number, 1);
    EXPECT_EQ(q["sync_errors_per_minute"].number, 2);
    EXPECT_EQ(q["seconds_since_reading"].number, 0.1);
    EXPECT_TRUE(q["degrading"].boolean);
}

TEST(Discovery, TheLinksQualityIsDiagnosticEntitiesOfTheBoard) {
    const auto messages = DiscoveryMessages("lab", "280AC53E0400009B", "pc-COM3", "0.1.0");
    const struct {
        const char* topic;
        const char* unit;        // none for the binary sensor
        const char* deviceClass; // none where empty
        const char* field;
    } cases[] = {
        {"homeassistant/sensor/thermavik_280AC53E0400009B/frames_per_second/config", "frames/s", "",
         "frames_per_second"},
        {"homeassistant/sensor/thermavik_280AC53E0400009B/checksum_errors_per_minute/config",
         "errors/min", "", "checksum_errors_per_minute"},
        {"homeassistant/sensor/thermavik_280AC53E0400009B/sync_errors_per_minute/config",
         "errors/min", "", "sync_errors_per_minute"},
        {"homeassistant/sensor/thermavik_280AC53E0400009B/seconds_since_reading/config", "s",
         "duration", "seconds_since_reading"},
        {"homeassistant/binary_sensor/thermavik_280AC53E0400009B/link_degrading/config", nullptr,
         "problem", "degrading"},
    };
    const testing::Json temperature = testing::ParseJson(messages[0].payload);
    for (const auto& c : cases) {
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const MqttMessage& m) { return m.topic == c.topic; });
        ASSERT_NE(found, messages.end()) << c.topic;
        const testing::Json e = testing::ParseJson(found->payload);
        EXPECT_EQ(e["entity_category"].text, "diagnostic") << c.topic;
        EXPECT_EQ(e["state_topic"].text, "lab/280AC53E0400009B/state") << c.topic;
        EXPECT_NE(e["value_template"].text.find("value_json.link_quality." + std::string(c.field)),
                  std::string::npos)
            << c.topic;
        EXPECT_EQ(e.has("unit_of_measurement"), c.unit != nullptr) << c.topic;
        EXPECT_EQ(e.has("state_class"), c.unit != nullptr) << c.topic;
        if (c.unit != nullptr) {
            EXPECT_EQ(e["unit_of_measurement"].text, c.unit) << c.topic;
            EXPECT_EQ(e["state_class"].text, "measurement") << c.topic;
        }
        EXPECT_EQ(e.has("device_class") ? e["device_class"].text : "", c.deviceClass) << c.topic;
        EXPECT_EQ(e["device"]["identifiers"].items.at(0).text, "thermavik_280AC53E0400009B");
        EXPECT_EQ(e["expire_after"].number, 30);
        EXPECT_EQ(e["availability"].items.size(), 2u);
    }
    EXPECT_FALSE(temperature.has("entity_category")) << "the temperature is no diagnostic";
}

TEST(Discovery, ClearingABoardClearsTheLinksEntitiesToo) {
    const Discovery discovery;
    std::set<std::string> cleared;
    for (const MqttMessage& m : ClearingMessages("lab", "280AC53E0400009B", "pc", &discovery)) {
        EXPECT_TRUE(m.payload.empty()) << m.topic;
        cleared.insert(m.topic);
    }
    for (const MqttMessage& m : DiscoveryMessages("lab", "280AC53E0400009B", "pc", "0.1.0")) {
        EXPECT_EQ(cleared.count(m.topic), 1u) << m.topic;
    }
}

TEST(TopicPrefix, OnlyWhatTheBrokerCanCarryPasses) {
    const std::string longest(
        65535 - std::string("/280AC53E0400009B/availability/").size() - kMonitorIdLength, 'a');
    const struct {
        const char* name;
        std::string prefix;
        bool good;
    } cases[] = {
        {"plain", "thermavik", true},
        {"levels", "lab/one", true},
        {"an empty level", "lab//one", true},
        {"UTF-8", "café/温度", true},
        {"a dollar inside", "a$b", true},
        {"the longest", longest, true},
        {"Latin-1", "caf\xE9", false},
        {"a cut character", "lab\xC3", false},
        {"a line end", "lab\nx", false},
        {"DEL", "lab\x7F", false},
        {"a C1 control", "lab\xC2\x85", false},
        {"a NUL", std::string("la\0b", 4), false},
        {"plus", "lab/+", false},
        {"hash", "lab/#", false},
        {"a leading dollar", "$SYS/x", false},
        {"one byte too long", longest + "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatePrefixProblem(c.prefix).empty(), c.good) << c.name;
    }
    EXPECT_EQ(StatePrefixProblem("lab/+"), "holds the wildcard +");
    EXPECT_EQ(StatePrefixProblem("caf\xE9"), "is not UTF-8");
    EXPECT_EQ(StatePrefixProblem(longest + "a"),
              "makes topics of 65536 bytes, more than the 65535 MQTT allows");
    // The discovery's topics are longer than the state's: its limit comes sooner.
    const std::string discoveryLongest(
        65535 - std::string("/sensor/thermavik_280AC53E0400009B/checksum_errors_per_minute/config")
                    .size(),
        'h');
    EXPECT_EQ(DiscoveryPrefixProblem(discoveryLongest), "");
    EXPECT_NE(DiscoveryPrefixProblem(discoveryLongest + "h"), "");
    EXPECT_EQ(DiscoveryPrefixProblem("$homeassistant"),
              "begins with $, which brokers keep for their own topics");
    EXPECT_EQ(DiscoveryPrefixProblem(""), "is empty");
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonString("a\"b\\c\n℃"), "\"a\\\"b\\\\c\\u000a℃\"");
}

} // namespace
} // namespace thermavik::outputs
