#include "app/monitor_app.h"

#include <cstdio>
#include <string>

namespace thermavik::app {

namespace {

class JsonWriter {
public:
    std::string out;

    void key(const char* k) {
        string(k);
        out += ':';
        fresh_ = true;
    }
    void string(std::string_view s) {
        comma();
        out += '"';
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out += esc;
            } else {
                out += c;
            }
        }
        out += '"';
    }
    void number(double v, const char* format = "%.17g") {
        comma();
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, format, v);
        out += buffer;
    }
    void integer(long long v) {
        comma();
        out += std::to_string(v);
    }
    void boolean(bool b) {
        comma();
        out += b ? "true" : "false";
    }
    void colour(ui::Colour c) {
        char buffer[12];
        std::snprintf(buffer, sizeof buffer, "0x%08X", c);
        string(buffer);
    }
    void open(char bracket) {
        comma();
        out += bracket;
        fresh_ = true;
    }
    void close(char bracket) {
        out += bracket;
        fresh_ = false;
    }
    template <typename Range> void integers(const Range& values) {
        open('[');
        for (const auto v : values) {
            integer(v);
        }
        close(']');
    }

private:
    void comma() {
        if (!fresh_) {
            out += ',';
        }
        fresh_ = false;
    }
    bool fresh_ = true;
};

// Whatever a text field holds, the dump stays valid UTF-8: bytes that do not form a
// character (a chunk's raw bytes never do) are shown as U+FFFD.
std::string ValidUtf8(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void Controls(JsonWriter& j, const ui::MainWindow& w) {
    j.open('{');
    for (const ui::Control* c : w.controls()) {
        j.key(c->name().c_str());
        j.open('{');
        switch (c->kind()) {
        case ui::ControlKind::Label:
            j.key("caption");
            j.string(ValidUtf8(static_cast<const ui::Label*>(c)->caption()));
            break;
        case ui::ControlKind::Frame:
            j.key("caption");
            j.string(static_cast<const ui::Frame*>(c)->caption);
            break;
        case ui::ControlKind::CommandButton:
            j.key("caption");
            j.string(static_cast<const ui::CommandButton*>(c)->caption);
            break;
        case ui::ControlKind::ComboBox:
            j.key("text");
            j.string(ValidUtf8(static_cast<const ui::ComboBox*>(c)->text()));
            break;
        case ui::ControlKind::Timer: {
            const auto* t = static_cast<const ui::Timer*>(c);
            j.key("interval");
            j.integer(t->interval());
            j.key("enabled");
            j.boolean(t->enabled());
            break;
        }
        case ui::ControlKind::PictureBox:
            break;
        }
        j.key("foreColor");
        j.colour(c->foreColor());
        j.key("backColor");
        j.colour(c->backColor());
        j.key("visible");
        j.boolean(c->visible());
        if (c == &w.ShiWenQXPicture) {
            const ui::PictureBox& box = w.ShiWenQXPicture;
            const ui::ScaleRect s = box.scale();
            j.key("scale");
            j.open('[');
            for (const float v : {s.x1, s.y1, s.x2, s.y2}) {
                j.number(v, "%.9g");
            }
            j.close(']');
            j.key("ops");
            j.open('[');
            for (const ui::DrawOp& op : box.ops()) {
                j.open('[');
                j.string(op.kind == ui::DrawOp::Kind::PSet ? "pset" : "line");
                j.number(op.x, "%.9g");
                j.number(op.y, "%.9g");
                j.colour(op.colour);
                j.close(']');
            }
            j.close(']');
        }
        j.close('}');
    }
    j.close('}');
}

void State(JsonWriter& j, const core::MonitorState& s) {
    j.open('{');
    auto text = [&](const char* name, const std::string& v) {
        j.key(name);
        j.string(ValidUtf8(v));
    };
    auto num = [&](const char* name, long long v) {
        j.key(name);
        j.integer(v);
    };
    auto real = [&](const char* name, double v) {
        j.key(name);
        j.number(v);
    };
    num("PortNumber", s.PortNumber);
    text("LogoText", s.LogoText);
    text("MakerText", s.MakerText);
    j.key("RxBytes");
    j.integers(s.RxBytes);
    text("RxText", s.RxText);
    num("FramePos", s.FramePos);
    text("MarkerText", s.MarkerText);
    num("Synced", s.Synced);
    num("SyncFrameCount", s.SyncFrameCount);
    num("SyncErrCount", s.SyncErrCount);
    num("SumErrCount", s.SumErrCount);
    num("IdleTicks", s.IdleTicks);
    num("ModelCode", s.ModelCode);
    num("SensorStatus", s.SensorStatus);
    num("ExtraByte", s.ExtraByte);
    num("SignFlag", s.SignFlag);
    num("TempWhole", s.TempWhole);
    num("TempFrac", s.TempFrac);
    j.key("SensorId");
    j.integers(s.SensorId);
    num("SensorFault", s.SensorFault);
    num("FrameSum", s.FrameSum);
    num("RawSum", s.RawSum);
    text("SensorIdText", s.SensorIdText);
    text("RawDataText", s.RawDataText);
    num("FmtSignFlag", s.FmtSignFlag);
    num("FmtTempWhole", s.FmtTempWhole);
    num("FmtTempFrac", s.FmtTempFrac);
    real("TempWholeValue", s.TempWholeValue);
    real("TempFracValue", s.TempFracValue);
    real("TempStep", s.TempStep);
    real("TempValue", s.TempValue);
    text("TempText", s.TempText);
    text("CurTempText", s.CurTempText);
    text("UpperLimitText", s.UpperLimitText);
    text("LowerLimitText", s.LowerLimitText);
    num("HighAlarm", s.HighAlarm);
    num("LowAlarm", s.LowAlarm);
    num("AnyAlarm", s.AnyAlarm);
    text("StatusText", s.StatusText);
    num("LinkTimeout", s.LinkTimeout);
    num("SyncFault", s.SyncFault);
    num("SumFault", s.SumFault);
    num("CommFault", s.CommFault);
    num("BlinkPhase", s.BlinkPhase);
    j.key("HistX");
    j.integers(s.HistX);
    j.key("HistY");
    j.integers(s.HistY);
    num("HistReady", s.HistReady);
    j.close('}');
}

} // namespace

std::string StateJson(const MonitorApp& app) {
    const core::Monitor& m = app.monitor;
    JsonWriter j;
    j.open('{');
    j.key("caption");
    j.string(m.window.caption);
    j.key("controls");
    Controls(j, m.window);
    j.key("state");
    State(j, m.state);
    j.key("port");
    j.open('{');
    j.key("open");
    j.boolean(m.MSComm1.portOpen());
    j.key("commPort");
    j.integer(m.MSComm1.commPort());
    j.key("settings");
    j.string(m.MSComm1.settings());
    j.key("device");
    j.string(ValidUtf8(m.MSComm1.deviceName()));
    j.close('}');
    j.key("events");
    j.open('{');
    j.key("beeps");
    j.integer(app.desktop.beeps);
    j.key("messageBoxes");
    j.integer(app.desktop.messageBoxes);
    j.key("urlsOpened");
    j.integer(app.desktop.urlsOpened);
    j.close('}');
    j.close('}');
    j.out += '\n';
    return j.out;
}

} // namespace thermavik::app
