#include "history/record_reader.h"

#include "app/reported_state.h"
#include "history/time_text.h"
#include "os/regular_file.h"
#include "telemetry/frame.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>

namespace thermavik::history {

namespace {

constexpr std::size_t kFields = 8; // time,temperature,sensor_id,sensor_status,alarm,link,port,note
constexpr std::size_t kShownText = 80;
const std::string_view kHeader =
    app::kRecordHeader.substr(0, app::kRecordHeader.size() - 2); // without CR LF

template <class E, std::size_t N>
std::optional<E> Named(std::string_view word, const std::array<E, N>& all,
                       std::string_view (*name)(E)) {
    for (const E e : all) {
        if (name(e) == word) {
            return e;
        }
    }
    return std::nullopt;
}

// Splits a row into its fields, quoted ones unquoted into `scratch`. Returns false when it
// does not have the record's fields.
bool SplitRow(std::string_view line, std::array<std::string_view, kFields>& fields,
              std::string& scratch) {
    if (line.find('"') == std::string_view::npos) {
        std::size_t n = 0, start = 0;
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ',') {
                if (n == kFields) {
                    return false;
                }
                fields[n++] = line.substr(start, i - start);
                start = i + 1;
            }
        }
        return n == kFields;
    }
    // RFC 4180: "" is a quote inside a quoted field. The unquoted texts go one after another
    // into scratch, so the views stay valid once it is filled.
    scratch.clear();
    scratch.reserve(line.size());
    std::array<std::pair<std::size_t, std::size_t>, kFields> spans{};
    std::size_t n = 0, begin = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : ',';
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            scratch += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            if (n == kFields) {
                return false;
            }
            spans[n++] = {begin, scratch.size() - begin};
            begin = scratch.size();
        } else {
            scratch += c;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        fields[i] = std::string_view(scratch).substr(spans[i].first, spans[i].second);
    }
    return n == kFields && !quoted;
}

// A number as the record writes a temperature: finite, in full.
std::optional<double> FiniteNumber(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

// Whether the board's sensor can send `v`.
bool SensorCanSend(double v) {
    return v >= telemetry::kSensorLowest && v <= telemetry::kSensorHighest;
}

} // namespace

// The rows of whole lines into the record, and what the last one left.
struct RecordParser::Rows {
    LoadedRecord& out;
    std::string scratch;
    long line = 0;
    app::Alarm lastAlarm = app::Alarm::None;
    ui::LinkState lastLink = ui::LinkState::Ok;

    void bad(std::string_view text, bool cut) {
        if (out.notUnderstood++ == 0) {
            out.firstBadLine = line;
            out.firstBadText = std::string(text.substr(0, kShownText));
            if (cut || text.size() > kShownText) {
                out.firstBadText += "...";
            }
        }
    }

    // `overlong`: the line was longer than kLongestRow, `text` its beginning.
    void row(std::string_view text, bool overlong) {
        ++line;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        if (overlong || text.size() > kLongestRow) {
            bad(text, true);
            return;
        }
        // The header, at the top or where the file began again, and empty lines.
        if (text.empty() || text == kHeader) {
            return;
        }
        std::array<std::string_view, kFields> f;
        if (!SplitRow(text, f, scratch)) {
            bad(text, false);
            return;
        }
        const auto time = ParseRecordTime(f[0]);
        const auto alarm = Named(
            f[4], std::array{app::Alarm::None, app::Alarm::High, app::Alarm::Low}, app::AlarmName);
        const auto link =
            Named(f[5],
                  std::array{ui::LinkState::Ok, ui::LinkState::Timeout, ui::LinkState::Sync,
                             ui::LinkState::Checksum, ui::LinkState::Closed},
                  app::LinkName);
        std::optional<double> value = f[1].empty() ? std::nullopt : FiniteNumber(f[1]);
        if (!time || !alarm || !link || (!f[1].empty() && !value)) {
            bad(text, false);
            return;
        }
        // A temperature the sensor cannot send (a frame's whole degrees go to 255) is not
        // taken, but the row's time and states are: an alarm the monitor recorded stays one.
        const bool badValue = value && !SensorCanSend(*value);
        if (badValue) {
            bad(text, false);
            value.reset();
        }
        // The seconds since the last row keep its states.
        out.history.hold(*time, lastAlarm, lastLink);
        out.history.add(*time, value, *alarm, *link);
        lastAlarm = *alarm;
        lastLink = *link;
        out.rows += badValue ? 0 : 1;
    }
};

RecordParser::RecordParser(LoadedRecord& into) : rows_(new Rows{into, {}, 0, {}, {}}) {
    // Going on with a record read before: its newest second's states hold until the next row.
    if (!into.history.empty()) {
        const std::optional<Bucket> newest = into.history.at(into.history.last() - kSecond);
        rows_->lastAlarm = newest ? newest->alarm() : app::Alarm::None;
        rows_->lastLink = newest ? newest->link() : ui::LinkState::Ok;
    }
}

RecordParser::~RecordParser() = default;

void RecordParser::feed(std::string_view text) {
    fed_ += text.size();
    if (const std::size_t last = text.rfind('\n'); last != std::string_view::npos) {
        wholeLines_ = fed_ - (text.size() - last - 1);
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        if (end == std::string_view::npos) {
            keep(piece);
            return;
        }
        if (pending_.empty() && !overlong_) {
            rows_->row(piece, false);
        } else {
            keep(piece);
            rows_->row(pending_, overlong_);
            pending_.clear();
            overlong_ = false;
        }
        text.remove_prefix(end + 1);
    }
}

void RecordParser::keep(std::string_view piece) {
    if (overlong_) {
        return; // its beginning is kept for the message, the rest is not read
    }
    if (pending_.size() + piece.size() > kLongestRow) {
        overlong_ = true;
        piece = piece.substr(0, kLongestRow - pending_.size());
    }
    pending_.append(piece);
}

void RecordParser::end() {
    if (!pending_.empty() || overlong_) {
        rows_->row(pending_, overlong_);
    }
    pending_.clear();
    overlong_ = false;
}

void ReadRecordText(std::string_view text, LoadedRecord& into) {
    RecordParser parser(into);
    parser.feed(text);
    parser.end();
}

LoadedRecord LoadRecord(const std::string& path, std::size_t block) {
    LoadedRecord record;
    os::RegularFile file(path, {});
    if (!file.isOpen()) {
        record.error = "cannot be read: " + file.error();
        return record;
    }
    RecordParser parser(record);
    std::string buffer(block, '\0');
    for (;;) {
        const std::size_t got = file.read(buffer.data(), block);
        if (got == 0) {
            break;
        }
        parser.feed(std::string_view(buffer.data(), got));
    }
    if (!file.error().empty()) {
        record.error = "cannot be read: " + file.error();
    }
    record.wholeLines = parser.wholeLines();
    parser.end();
    record.history.shrink();
    return record;
}

std::string BadRowsMessage(const std::string& name, const LoadedRecord& record) {
    if (record.notUnderstood == 0) {
        return {};
    }
    return name + ": " + std::to_string(record.notUnderstood) +
           (record.notUnderstood == 1 ? " row" : " rows") + " not understood, the first at line " +
           std::to_string(record.firstBadLine) + ": " + record.firstBadText;
}

} // namespace thermavik::history
