#include "support/monitor_fixture.h"

namespace thermavik::app {
namespace {

class StateJsonTest : public testing::MonitorFixture {};

TEST_F(StateJsonTest, DumpsControlsStatePortAndEvents) {
    startOn(3);
    receive(At(25));
    window.Label7.click();
    const std::string json = StateJson(app);

    EXPECT_NE(json.find(R"j("LabSJ(5)":{"caption":"30.0000 ℃","foreColor":"0x00C00000")j"),
              std::string::npos);
    EXPECT_NE(json.find(R"j("室温Label1":{"caption":"")j"), std::string::npos);
    EXPECT_NE(json.find(R"j("comdk":{"text":"COM3")j"), std::string::npos);
    EXPECT_NE(json.find(R"j("scale":[1,320000,300,160000])j"), std::string::npos);
    EXPECT_NE(
        json.find(R"j("ops":[["pset",1,160000,"0x00404000"],["line",300,160000,"0x00404000"])j"),
        std::string::npos);
    EXPECT_NE(json.find(R"j("Synced":-1)j"), std::string::npos);
    EXPECT_NE(json.find(R"j("CurTempText":"25.0000")j"), std::string::npos);
    EXPECT_NE(json.find(R"j("port":{"open":true,"commPort":3,"settings":"57600,N,8,1")j"),
              std::string::npos);
    EXPECT_NE(json.find(R"j("events":{"beeps":0,"messageBoxes":0,"urlsOpened":1})j"),
              std::string::npos);
}

TEST_F(StateJsonTest, RawBytesNeverBreakTheJson) {
    startOn(3);
    std::vector<std::uint8_t> chunk(60);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = std::uint8_t(i * 37);
    }
    chunk[3] = '"';
    chunk[4] = '\\';
    port.feed(chunk);
    s.StatusText = std::string("\xC3", 1); // half a character
    const std::string json = StateJson(app);
    EXPECT_NE(json.find("\"StatusText\":\"\xEF\xBF\xBD\""), std::string::npos);
    for (const char c : json) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n');
    }
}

TEST_F(StateJsonTest, TheLinkClicksOpenTheMakersAddressAndTheRelayDoesNothing) {
    for (ui::Control* c : std::initializer_list<ui::Control*>{&window.korvellogo, &window.Label6[0],
                                                              &window.Label6[1], &window.Label7}) {
        c->click();
    }
    window.jdqkz.click();
    EXPECT_EQ(desktop.urls, std::vector<std::string>(4, "https://www.tovanta.example"));
    EXPECT_EQ(app.desktop.urlsOpened, 4);
}

} // namespace
} // namespace thermavik::app
