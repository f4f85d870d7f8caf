#include "outputs/mqtt_messages.h"

#include <gtest/gtest.h>

namespace thermavik::outputs {
namespace {

Sample AReading() {
    Sample s;
    s.time = Clock::time_point(std::chrono::milliseconds(1'798'000'123'456));
    s.reading = true;
    s.temperature = "25.5000";
    s.sensorId = "28 0A C5 3E 04 00 00 9B";
    s.sensorStatus = "ok";
    s.alarm = Alarm::None;
    s.link = Link::Ok;
    s.port = "COM3";
    return s;
}

TEST(StatePayload, IsOneJsonObjectWithTheWindowsTemperatureAsANumber) {
    EXPECT_EQ(StatePayload(AReading(), 7, 2),
              "{\"time\":\"2026-12-23T04:28:43.456Z\",\"temperature\":25.5000,"
              "\"sensor_id\":\"28 0A C5 3E 04 00 00 9B\",\"sensor_status\":\"ok\","
              "\"alarm\":\"none\",\"link\":\"ok\",\"port\":\"COM3\",\"reading\":true,\"seq\":7,"
              "\"dropped\":2}");
    Sample fault = AReading();
    fault.reading = false;
    fault.temperature.clear();
    fault.sensorStatus.clear();
    fault.link = Link::Timeout;
    fault.alarm = Alarm::High;
    EXPECT_EQ(StatePayload(fault, 8, 0),
              "{\"time\":\"2026-12-23T04:28:43.456Z\",\"temperature\":null,"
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
        EXPECT_NE(StatePayload(s, 1, 0).find(std::string("\"temperature\":") + c.json + ","),
                  std::string::npos)
            << c.text;
    }
}

TEST(Discovery, ASensorAndThreeBinarySensorsOfOneDevice) {
    const auto messages = DiscoveryMessages("lab", "280AC53E0400009B", "0.1.0");
    ASSERT_EQ(messages.size(), 4u);
    const char* topics[] = {
        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/high_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/low_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/link/config"};
    for (std::size_t i = 0; i < 4; ++i) {
        const MqttMessage& m = messages[i];
        EXPECT_EQ(m.topic, topics[i]);
        EXPECT_TRUE(m.retain);
        EXPECT_EQ(m.kind, MqttMessage::Kind::Control);
        for (const char* part :
             {"\"state_topic\":\"lab/280AC53E0400009B/state\"",
              "\"availability_topic\":\"lab/280AC53E0400009B/availability\"",
              "\"identifiers\":[\"thermavik_280AC53E0400009B\"]", "\"sw_version\":\"0.1.0\""}) {
            EXPECT_NE(m.payload.find(part), std::string::npos) << m.topic << " " << part;
        }
    }
    EXPECT_NE(messages[0].payload.find("\"unit_of_measurement\":\"°C\""), std::string::npos);
    EXPECT_NE(messages[1].payload.find("value_json.alarm == 'high'"), std::string::npos);
    EXPECT_NE(messages[3].payload.find("\"device_class\":\"connectivity\""), std::string::npos);
}

TEST(Discovery, PayloadsStayValidUtf8WhateverBytesThePrefixHolds) {
    // A prefix from the command line in Latin-1, and a cut character at its end.
    const auto messages = DiscoveryMessages("caf\xE9/\xC3", "280AC53E0400009B", "0.1.0");
    for (const MqttMessage& m : messages) {
        EXPECT_NE(m.payload.find("\"state_topic\":\"caf\xEF\xBF\xBD/\xEF\xBF\xBD/280AC53E0400009B/"
                                 "state\""),
                  std::string::npos)
            << m.topic;
        EXPECT_NE(m.payload.find("\"availability_topic\":\"caf\xEF\xBF\xBD/\xEF\xBF\xBD/"
                                 "280AC53E0400009B/availability\""),
                  std::string::npos)
            << m.topic;
    }
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonString("a\"b\\c\n℃"), "\"a\\\"b\\\\c\\u000a℃\"");
}

} // namespace
} // namespace thermavik::outputs
