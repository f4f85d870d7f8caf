#include "support/monitor_fixture.h"

#include <cstdio>
#include <limits>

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

// True when every byte belongs to a well-formed UTF-8 character: no stray continuation
// byte, no cut or overlong sequence, no surrogate, nothing beyond U+10FFFF.
bool IsValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80   ? 1
                        : c < 0xC2 ? 0
                        : c < 0xE0 ? 2
                        : c < 0xF0 ? 3
                        : c < 0xF5 ? 4
                                   : 0;
        if (len == 0 || i + std::size_t(len) > s.size()) {
            return false;
        }
        char32_t code = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (d & 0x3F);
        }
        const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += std::size_t(len);
    }
    return true;
}

// A device whose path holds bytes that are no UTF-8, as links under /dev/serial may.
class OddlyNamedPort : public serial::MemoryCommPort {
public:
    std::string deviceName() const override { return name; }
    std::string name;
};

TEST(StateJsonText, StaysValidUtf8WhateverTheEnvironmentAndTheDevicesHold) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a Latin-1 byte", "caf\xE9"},
        {"a stray continuation byte", "\x80x"},
        {"a cut character", "\xE2\x84"},
        {"an overlong slash", "\xC0\xAF"},
        {"a surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"the first byte of a 5-byte form", "\xF8\x88\x80\x80\x80"},
    };
    for (const auto& c : cases) {
        ui::MakerSettings maker;
        maker.webAddress = "https://" + c.bytes + ".example"; // THERMAVIK_MAKER_URL
        ui::MainWindow window(maker);
        OddlyNamedPort port;
        port.name = "/dev/serial/by-id/usb-" + c.bytes;
        ui::RecordingDesktop desktop;
        testing::TempDir dir;
        MonitorApp app(window, port, desktop, dir.path() / "ComRs");
        app.load();
        const std::string json = StateJson(app);
        EXPECT_TRUE(IsValidUtf8(json)) << c.what;
        EXPECT_NE(json.find("\"device\":\"/dev/serial/by-id/usb-"), std::string::npos) << c.what;
        StateJsonWriter writer; // the state file's way gives the same bytes
        EXPECT_EQ(writer.write(app), json) << c.what;
    }
}

TEST(StateJsonText, KeepsWellFormedTextAsItIs) {
    ui::MakerSettings maker;
    maker.webAddress = "https://\xE6\xB8\xA9\xE5\xBA\xA6.example/\xF0\x9F\x8C\xA1";
    ui::MainWindow window(maker);
    serial::MemoryCommPort port;
    ui::RecordingDesktop desktop;
    testing::TempDir dir;
    MonitorApp app(window, port, desktop, dir.path() / "ComRs");
    EXPECT_NE(StateJson(app).find(maker.webAddress), std::string::npos);
}

TEST_F(StateJsonTest, NumbersAreWrittenAsPrintfWritesThem) {
    const double values[] = {0.0,  -0.0,      25.0625,    -3.5,  0.1,
                             1e-7, 123456789, 1234567891, 1e300, 2.0 / 3};
    for (const double v : values) {
        s.TempValue = v;
        char expected[64];
        std::snprintf(expected, sizeof expected, "\"TempValue\":%.17g,", v);
        EXPECT_NE(StateJson(app).find(expected), std::string::npos) << expected;
    }
    s.TempValue = std::numeric_limits<double>::quiet_NaN(); // JSON has no NaN
    EXPECT_NE(StateJson(app).find("\"TempValue\":null,"), std::string::npos);
}

TEST_F(StateJsonTest, TheWriterReusesTheChartsTextAndStillGivesTheWholeState) {
    startOn(3);
    ui::Label* before = nullptr; // a label written before the chart
    for (ui::Control* c : window.controls()) {
        if (c == &window.ShiWenQXPicture) {
            break;
        }
        if (c->kind() == ui::ControlKind::Label) {
            before = static_cast<ui::Label*>(c);
        }
    }
    ASSERT_NE(before, nullptr);
    StateJsonWriter writer;
    for (int n = 0; n < 40; ++n) {
        receive(At(20 + n % 9, n % 16));
        if (n % 7 == 3) {
            window.Label7.click();
        }
        if (n % 5 == 1) { // a plain field, changed without a word to anyone
            window.Frame2.caption = "Frame " + std::to_string(n);
        }
        if (n % 6 == 2) {
            window.Timer1.tick();
        }
        ASSERT_EQ(writer.write(app), StateJson(app)) << n;
        ASSERT_EQ(writer.write(app), StateJson(app)) << n << ", nothing changed since";
        // The chart's text moves when a control before it changes its length.
        before->setCaption(std::string(std::size_t(n % 4), 'x'));
        ASSERT_EQ(writer.write(app), StateJson(app)) << n << ", the chart moved";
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
