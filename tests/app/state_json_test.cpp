#include "app/state_json.h"
#include "support/json_reader.h"
#include "support/monitor_fixture.h"
#include "ui/trend_chart.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace thermavik::app {
namespace {

class StateJsonTest : public testing::MonitorFixture {};

// The state file's writer beside the plain serialiser: each write gives the same bytes as
// StateJson, and says it changed exactly when they differ from the last write's.
class CheckedWriter {
public:
    ::testing::AssertionResult write(const MonitorApp& app, const StateSections& more = {}) {
        std::string text;
        for (const std::string_view piece : writer_.write(app, more)) {
            text += piece;
        }
        const std::string expected = StateJson(app, more);
        if (text != expected) {
            const auto at = std::mismatch(text.begin(), text.end(), expected.begin()).first;
            return ::testing::AssertionFailure()
                   << "the pieces differ from StateJson from byte " << (at - text.begin())
                   << " on: " << std::string_view(text).substr(std::size_t(at - text.begin()), 60);
        }
        if (writer_.changed() != (text != last_)) {
            return ::testing::AssertionFailure()
                   << "changed() is " << writer_.changed() << " for "
                   << (text == last_ ? "the same bytes" : "other bytes");
        }
        last_ = text;
        return ::testing::AssertionSuccess();
    }

private:
    StateJsonWriter writer_;
    std::string last_;
};

// Clears the box and draws the primitives on it, as a redraw of the monitor would.
void Redraw(core::PictureBox& box, const std::vector<core::DrawOp>& ops) {
    box.Cls();
    for (const core::DrawOp& op : ops) {
        box.setDrawColor(op.colour);
        if (op.kind == core::DrawOp::Kind::PSet) {
            box.PSet(op.x, op.y);
        } else {
            box.Line(op.x, op.y);
        }
    }
}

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

TEST_F(StateJsonTest, KeysBeyondTheMonitorsOwnFollowTheRestInEitherWriter) {
    startOn(3);
    receive(At(25));
    bool degrading = false;
    const StateSections more = [&degrading](JsonWriter& j) {
        j.key("link_quality");
        j.open('{');
        j.key("degrading");
        j.boolean(degrading);
        j.close('}');
    };
    const testing::Json state = testing::ParseJson(StateJson(app, more));
    EXPECT_FALSE(state["link_quality"]["degrading"].boolean);
    EXPECT_EQ(state["events"]["beeps"].number, 0);
    EXPECT_EQ(state["state"]["CurTempText"].text, "25.0000");
    CheckedWriter writer;
    EXPECT_TRUE(writer.write(app, more));
    EXPECT_TRUE(writer.write(app, more));
    degrading = true;
    EXPECT_TRUE(writer.write(app, more)) << "a change of those keys alone is a change";
    EXPECT_FALSE(testing::ParseJson(StateJson(app)).has("link_quality"));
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
        core::MakerSettings maker;
        maker.webAddress = "https://" + c.bytes + ".example"; // THERMAVIK_MAKER_URL
        core::MainWindow window(maker);
        OddlyNamedPort port;
        port.name = "/dev/serial/by-id/usb-" + c.bytes;
        core::RecordingDesktop desktop;
        testing::TempDir dir;
        MonitorApp app(window, port, desktop, dir.path() / "ComRs");
        app.load();
        const std::string json = StateJson(app);
        EXPECT_TRUE(IsValidUtf8(json)) << c.what;
        EXPECT_NE(json.find("\"device\":\"/dev/serial/by-id/usb-"), std::string::npos) << c.what;
        CheckedWriter writer; // the state file's way gives the same bytes
        EXPECT_TRUE(writer.write(app)) << c.what;
    }
}

TEST(StateJsonText, KeepsWellFormedTextAsItIs) {
    core::MakerSettings maker;
    maker.webAddress = "https://\xE6\xB8\xA9\xE5\xBA\xA6.example/\xF0\x9F\x8C\xA1";
    core::MainWindow window(maker);
    serial::MemoryCommPort port;
    core::RecordingDesktop desktop;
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
    core::Label* before = nullptr; // a label written before the chart
    for (core::Control* c : window.controls()) {
        if (c == &window.ShiWenQXPicture) {
            break;
        }
        if (c->kind() == core::ControlKind::Label) {
            before = static_cast<core::Label*>(c);
        }
    }
    ASSERT_NE(before, nullptr);
    CheckedWriter writer;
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
        ASSERT_TRUE(writer.write(app)) << n;
        ASSERT_TRUE(writer.write(app)) << n << ", nothing changed since";
        // The chart's text moves when a control before it changes its length.
        before->setCaption(std::string(std::size_t(n % 4), 'x'));
        ASSERT_TRUE(writer.write(app)) << n << ", the chart moved";
    }
}

TEST_F(StateJsonTest, TheWriterFollowsEveryKindOfChangeOfTheChart) {
    startOn(3);
    using Ops = std::vector<core::DrawOp>;
    using Step = std::function<void()>;
    core::PictureBox& chart = window.ShiWenQXPicture;
    // The chart drawn again with its primitives edited.
    const auto redrawn = [&chart](std::function<void(Ops&)> edit) {
        return Step([&chart, edit] {
            Ops ops = chart.ops();
            edit(ops);
            Redraw(chart, ops);
        });
    };
    const auto frame = [this](int whole, int sixteenths) {
        return Step([this, whole, sixteenths] { receive(At(whole, sixteenths)); });
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Step> wave;
    for (int n = 0; n < 120; ++n) { // up and down two degrees in sixteenths
        const int sixteenths = 16 * 24 + (n % 64 < 32 ? n % 32 : 32 - n % 32);
        wave.push_back(frame(sixteenths / 16, sixteenths % 16));
    }
    const struct {
        const char* what;
        std::vector<Step> steps; // each followed by a write, and one more with nothing changed
    } cases[] = {
        {"a new frame", {frame(27, 3)}},
        {"shorter, then longer again",
         {redrawn([](Ops& o) { o.resize(o.size() / 2); }), frame(26, 1)}},
        {"cleared, then drawn again", {[&chart] { chart.Cls(); }, frame(26, 2)}},
        {"cleared and the same drawn again", {redrawn([](Ops&) {})}},
        {"a grid line's colour only", {redrawn([](Ops& o) { o[1].colour ^= 0xFF; })}},
        {"the first primitive only", {redrawn([](Ops& o) { o[0].x += 1; })}},
        {"the last primitive only", {redrawn([](Ops& o) { o.back().y += 1; })}},
        {"one more primitive", {redrawn([](Ops& o) { o.push_back(o.back()); })}},
        {"one fewer primitive", {redrawn([](Ops& o) { o.pop_back(); })}},
        {"a change put back before the write", {[&chart] {
             const Ops ops = chart.ops();
             Ops other = ops;
             other[2].x += 1;
             Redraw(chart, other);
             Redraw(chart, ops);
         }}},
        {"other bits, the same text",
         {redrawn([nan](Ops& o) { o[3].x = nan; }), redrawn([nan](Ops& o) { o[3].x = -nan; })}},
        {"the scale and the grid with it",
         {[this] {
              s.UpperLimitText = "45";
              ui::DrawTrend(m);
          },
          frame(25, 0)}},
        {"a frame after a timer tick", {[this] { window.Timer1.tick(); }, frame(25, 5)}},
        {"many frames of a wave", wave},
        {"the trend changed in its middle, at its ends, then all of it",
         {[this] { s.HistY[150] += 1; }, [this] { s.HistY.front() -= 1; },
          [this] { s.HistY.back() = 7; }, [this] { s.HistY.fill(123456); },
          [this] { s.HistX.fill(0); }, frame(24, 9)}},
    };
    CheckedWriter writer;
    ASSERT_TRUE(writer.write(app));
    for (const auto& c : cases) {
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            c.steps[step]();
            ASSERT_TRUE(writer.write(app)) << c.what << ", step " << step;
            ASSERT_TRUE(writer.write(app)) << c.what << ", step " << step << ", nothing since";
        }
    }
}

TEST_F(StateJsonTest, TheLinkClicksOpenTheMakersAddressAndTheRelayDoesNothing) {
    for (core::Control* c : std::initializer_list<core::Control*>{
             &window.korvellogo, &window.Label6[0], &window.Label6[1], &window.Label7}) {
        c->click();
    }
    window.jdqkz.click();
    EXPECT_EQ(desktop.urls, std::vector<std::string>(4, "https://www.tovanta.example"));
    EXPECT_EQ(app.desktop.urlsOpened, 4);
}

} // namespace
} // namespace thermavik::app
