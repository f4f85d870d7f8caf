#include "app/state_json.h"

#include "app/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

namespace thermavik::app {

namespace {

// The longest text WriteColour gives.
constexpr std::size_t kColourLength = 12;

// "0x" and eight upper-case hex digits, quoted.
char* WriteColour(char* at, core::Colour c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *at++ = '"';
    *at++ = '0';
    *at++ = 'x';
    for (int k = 0; k < 8; ++k) {
        *at++ = kHex[(c >> (28 - 4 * k)) & 15];
    }
    *at++ = '"';
    return at;
}

// "n,n,...,n" at the end of `out`, written in place: room for the longest text of each value,
// cut to what was written.
template <typename Range> void WriteIntegers(std::string& out, const Range& values) {
    constexpr std::size_t kLongest = 21; // a comma and a 64-bit value
    const std::size_t start = out.size();
    out.resize(start + kLongest * std::size(values));
    char* at = out.data() + start;
    char* const limit = out.data() + out.size();
    bool first = true;
    for (const auto v : values) {
        if (!first) {
            *at++ = ',';
        }
        first = false;
        at = std::to_chars(at, limit, static_cast<long long>(v)).ptr;
    }
    out.resize(std::size_t(at - out.data()));
}

// The text of a list of numbers edited from what it held: the longest run of the old numbers
// that the list starts with, as they were or moved a few places to the front, keeps its text;
// the numbers after it are written again. The trend moves by the frames of a chunk at
// each write, and its newest places alone are new.
template <typename Range>
void UpdateIntegers(StateJsonWriter::NumbersText& kept, const Range& values) {
    std::vector<long long>& old = kept.values;
    const auto first = std::begin(values);
    const std::size_t n = std::size(values);
    constexpr std::size_t kLongestMove = 4;
    std::size_t moved = 0, run = 0;
    for (std::size_t k = 0; k <= kLongestMove && k < old.size() && run < n; ++k) {
        const std::size_t length = std::min(n, old.size() - k);
        const auto end =
            std::mismatch(first, first + std::ptrdiff_t(length), old.begin() + std::ptrdiff_t(k))
                .first;
        if (const auto same = std::size_t(end - first); same > run) {
            moved = k;
            run = same;
        }
    }
    std::string& text = kept.text;
    if (run > 0) {
        const std::size_t from = moved > 0 ? kept.ends[moved - 1] + 1 : 0; // after the comma
        text.resize(kept.ends[moved + run - 1]);
        text.erase(0, from);
        for (std::size_t i = 0; i < run; ++i) {
            kept.ends[i] = kept.ends[i + moved] - std::uint32_t(from);
            old[i] = old[i + moved];
        }
    } else {
        text.clear();
    }
    kept.ends.resize(run);
    old.resize(run);
    for (std::size_t i = run; i < n; ++i) {
        const long long v = static_cast<long long>(first[std::ptrdiff_t(i)]);
        char number[24];
        char* at = number;
        if (i > 0) {
            *at++ = ',';
        }
        at = std::to_chars(at, number + sizeof number, v).ptr;
        text.append(number, at);
        kept.ends.push_back(std::uint32_t(text.size()));
        old.push_back(v);
    }
}

void Colour(JsonWriter& j, core::Colour c) {
    char text[kColourLength];
    j.verbatim(std::string_view(text, WriteColour(text, c)));
}

// [n,n,...,n]
template <typename Range> void Integers(JsonWriter& j, const Range& values) {
    j.open('[');
    WriteIntegers(j.output(), values);
    j.close(']');
}

// The same, its text kept in `kept` from one write to the next (see UpdateIntegers).
template <typename Range>
void Integers(JsonWriter& j, const Range& values, StateJsonWriter::NumbersText& kept) {
    j.open('[');
    UpdateIntegers(kept, values);
    j.output().append(kept.text);
    j.close(']');
}

// The longest text WriteOp gives.
constexpr std::size_t kLongestOp = 8 + 2 * (kLongestJsonNumber + 1) + kColourLength + 1;

// ["line",x,y,"0x00FFFF00"] at `at`, which has room for kLongestOp characters; gives the end.
char* WriteOp(char* at, const core::DrawOp& op) {
    constexpr std::string_view kPSet = "[\"pset\",", kLine = "[\"line\",";
    at =
        std::copy_n((op.kind == core::DrawOp::Kind::PSet ? kPSet : kLine).data(), kLine.size(), at);
    at = WriteJsonNumber(at, op.x, 9);
    *at++ = ',';
    at = WriteJsonNumber(at, op.y, 9);
    *at++ = ',';
    at = WriteColour(at, op.colour);
    *at++ = ']';
    return at;
}

// "op,op,...,op" at the end of `out`.
void WriteOps(const std::vector<core::DrawOp>& ops, std::string& out) {
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        char text[kLongestOp];
        out.append(text, WriteOp(text, ops[i]));
    }
}

// The text of the box's drawing edited in place in `kept`: what the primitives before the
// first one changed since the last write gave stays as it is; the rest is written again.
// Gives whether the text now differs from what it held.
bool UpdateOps(const core::PictureBox& box, StateJsonWriter::OpsText& kept) {
    const std::vector<core::DrawOp>& ops = box.ops();
    const std::size_t from =
        kept.box == &box ? std::min(box.firstChangeSince(kept.version), kept.ends.size()) : 0;
    std::string& text = kept.text;
    const std::size_t oldSize = text.size();
    std::size_t at = from > 0 ? kept.ends[from - 1] : 0;
    kept.ends.resize(from);
    // A primitive changed and put back, or one whose new bits give the same text, leaves the
    // text as it was: the new text is compared with the old one as long as they agree.
    bool same = true;
    for (std::size_t i = from; i < ops.size(); ++i) {
        char op[1 + kLongestOp];
        char* end = op;
        if (i > 0) {
            *end++ = ',';
        }
        end = WriteOp(end, ops[i]);
        const auto length = std::size_t(end - op);
        same = same && at + length <= oldSize && std::memcmp(text.data() + at, op, length) == 0;
        if (!same) { // else the text is there already
            if (at + length <= text.size()) {
                std::memcpy(text.data() + at, op, length);
            } else {
                text.resize(at);
                text.append(op, length);
            }
        }
        at += length;
        kept.ends.push_back(std::uint32_t(at));
    }
    text.resize(at);
    kept.box = &box;
    kept.version = box.drawingVersion();
    return !same || at != oldSize;
}

// Where the writer keeps its texts: those of the last write, to copy from, and the buffers of
// this one. StateJson has none and writes everything anew into one buffer.
struct WriterPlace {
    const StateJsonWriter::ControlsText* last = nullptr;
    const std::string* lastHead = nullptr;
    const std::string* lastTail = nullptr;
    StateJsonWriter::ControlsText* into = nullptr;
    StateJsonWriter::OpsText* ops = nullptr; // edited in place
    std::string* tail = nullptr;             // the text after the chart's primitives
    StateJsonWriter::NumbersText* histX = nullptr;
    StateJsonWriter::NumbersText* histY = nullptr;
    bool opsWritten = false;
    bool opsChanged = false;
};

// "name":{...} of one control.
void WriteControl(JsonWriter& j, const core::Control* c, const core::MainWindow& w,
                  WriterPlace& place) {
    j.key(c->name());
    j.open('{');
    switch (c->kind()) {
    case core::ControlKind::Label:
        j.key("caption");
        j.string(static_cast<const core::Label*>(c)->caption());
        break;
    case core::ControlKind::Frame:
        j.key("caption");
        j.string(static_cast<const core::Frame*>(c)->caption);
        break;
    case core::ControlKind::CommandButton:
        j.key("caption");
        j.string(static_cast<const core::CommandButton*>(c)->caption);
        break;
    case core::ControlKind::ComboBox:
        j.key("text");
        j.string(static_cast<const core::ComboBox*>(c)->text());
        break;
    case core::ControlKind::Timer: {
        const auto* t = static_cast<const core::Timer*>(c);
        j.key("interval");
        j.integer(t->interval());
        j.key("enabled");
        j.boolean(t->enabled());
        break;
    }
    case core::ControlKind::PictureBox:
        break;
    }
    j.key("foreColor");
    Colour(j, c->foreColor());
    j.key("backColor");
    Colour(j, c->backColor());
    j.key("visible");
    j.boolean(c->visible());
    if (c == &w.ShiWenQXPicture) {
        const core::PictureBox& box = w.ShiWenQXPicture;
        const core::ScaleRect s = box.scale();
        j.key("scale");
        j.open('[');
        for (const float v : {s.x1, s.y1, s.x2, s.y2}) {
            j.number(v, 9);
        }
        j.close(']');
        j.key("ops");
        j.open('[');
        if (place.ops != nullptr) {
            place.opsChanged = UpdateOps(box, *place.ops);
            place.opsWritten = true;
            j.redirect(*place.tail);
        } else {
            WriteOps(box.ops(), j.output());
        }
        j.close(']');
    }
    j.close('}');
}

// The caption of a frame or a button is a plain field, which a change need not announce.
const std::string* PlainCaption(const core::Control* c) {
    switch (c->kind()) {
    case core::ControlKind::Frame:
        return &static_cast<const core::Frame*>(c)->caption;
    case core::ControlKind::CommandButton:
        return &static_cast<const core::CommandButton*>(c)->caption;
    default:
        return nullptr;
    }
}

void Controls(JsonWriter& j, const core::MainWindow& w, WriterPlace& place) {
    j.open('{');
    const auto& controls = w.controls();
    const StateJsonWriter::ControlsText* last = place.last;
    if (place.into != nullptr) {
        place.into->kept.clear();
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const core::Control* c = controls[i];
        j.separate();
        std::string& out = j.output();
        const bool afterChart = &out == place.tail;
        const auto begin = std::uint32_t(out.size());
        const std::string* caption = PlainCaption(c);
        // A control whose revision is as it was in the last write is written as it was then.
        // The chart is written each time: its primitives' texts are kept apart.
        if (last != nullptr && c != &w.ShiWenQXPicture && i < last->kept.size() &&
            last->kept[i].control == c && last->kept[i].revision == c->revision() &&
            last->kept[i].afterChart == afterChart &&
            (caption == nullptr || *caption == last->kept[i].caption)) {
            const auto& k = last->kept[i];
            out.append(afterChart ? *place.lastTail : *place.lastHead, k.begin, k.end - k.begin);
        } else {
            JsonWriter own(out);
            WriteControl(own, c, w, place);
            if (c == &w.ShiWenQXPicture && place.tail != nullptr) {
                j.redirect(*place.tail); // as `own` went on there
            }
        }
        if (place.into != nullptr) {
            place.into->kept.push_back({c, c->revision(), caption != nullptr ? *caption : "",
                                        afterChart, begin, std::uint32_t(j.output().size())});
        }
    }
    j.close('}');
}

void State(JsonWriter& j, const core::MonitorState& s, WriterPlace& place) {
    j.open('{');
    auto text = [&](const char* name, const std::string& v) {
        j.key(name);
        j.string(v);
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
    Integers(j, s.RxBytes);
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
    Integers(j, s.SensorId);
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
    place.histX != nullptr ? Integers(j, s.HistX, *place.histX) : Integers(j, s.HistX);
    j.key("HistY");
    place.histY != nullptr ? Integers(j, s.HistY, *place.histY) : Integers(j, s.HistY);
    num("HistReady", s.HistReady);
    j.close('}');
}

void WriteState(const MonitorApp& app, std::string& out, WriterPlace& place,
                const StateSections& more) {
    out.clear();
    if (place.tail != nullptr) {
        place.tail->clear();
    }
    const core::Monitor& m = app.monitor;
    JsonWriter j(out);
    j.open('{');
    j.key("caption");
    j.string(m.window.caption);
    j.key("controls");
    Controls(j, m.window, place);
    j.key("state");
    State(j, m.state, place);
    j.key("port");
    j.open('{');
    j.key("open");
    j.boolean(m.MSComm1.portOpen());
    j.key("commPort");
    j.integer(m.MSComm1.commPort());
    j.key("settings");
    j.string(m.MSComm1.settings());
    j.key("device");
    j.string(m.MSComm1.deviceName());
    j.key("wakeups");
    j.integer(static_cast<long long>(m.MSComm1.wakeups()));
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
    if (more) {
        more(j);
    }
    j.close('}');
    j.output() += '\n';
}

} // namespace

std::string StateJson(const MonitorApp& app, const StateSections& more) {
    std::string out;
    WriterPlace none;
    WriteState(app, out, none, more);
    return out;
}

const StateJsonWriter::Pieces& StateJsonWriter::write(const MonitorApp& app,
                                                      const StateSections& more) {
    std::swap(head_, previousHead_);
    std::swap(tail_, previousTail_);
    std::swap(lastControls_, nextControls_); // the last ones now tell where things are
    WriterPlace place{.last = &lastControls_,
                      .lastHead = &previousHead_,
                      .lastTail = &previousTail_,
                      .into = &nextControls_,
                      .ops = &ops_,
                      .tail = &tail_,
                      .histX = &histX_,
                      .histY = &histY_};
    WriteState(app, head_, place, more);
    if (!place.opsWritten) { // no chart among the controls: all of it is in the head
        place.opsChanged = !ops_.text.empty();
        ops_ = {};
    }
    changed_ = !written_ || place.opsChanged || head_ != previousHead_ || tail_ != previousTail_;
    written_ = true;
    pieces_ = {head_, ops_.text, tail_};
    return pieces_;
}

} // namespace thermavik::app
