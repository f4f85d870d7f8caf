#include "history/record_reader.h"

#include "history/time_text.h"
#include "os/regular_file.h"
#include "outputs/record.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace thermavik::history {

namespace {

constexpr std::size_t kFields = 8; // time,temperature,sensor_id,sensor_status,alarm,link,port,note
constexpr std::size_t kShownText = 80;
// A row is about a hundred bytes. A line past this is no row and is not kept whole, however
// long it runs (a block of zeros after a power cut, a file of one endless line).
constexpr std::size_t kMaxLineBytes = 64 * 1024;
const std::string_view kHeader =
    outputs::kRecordHeader.substr(0, outputs::kRecordHeader.size() - 2); // without CR LF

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

struct RowReader {
    LoadedRecord& out;
    std::string scratch;
    long line = 0;
    std::optional<std::int64_t> lastSecond;
    AlarmState lastAlarm = AlarmState::None;
    LinkState lastLink = LinkState::Ok;

    void bad(std::string_view text) {
        if (out.notUnderstood++ == 0) {
            out.firstBadLine = line;
            out.firstBadText = std::string(text.substr(0, kShownText));
            if (text.size() > kShownText) {
                out.firstBadText += "...";
            }
        }
    }

    void row(std::string_view text) {
        ++line;
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        // The header, at the top or where the file began again, and empty lines.
        if (text.empty() || text == kHeader) {
            return;
        }
        std::array<std::string_view, kFields> f;
        if (!SplitRow(text, f, scratch)) {
            bad(text);
            return;
        }
        const auto time = ParseRecordTime(f[0]);
        const auto alarm =
            Named(f[4], std::array{AlarmState::None, AlarmState::High, AlarmState::Low},
                  outputs::AlarmName);
        const auto link = Named(f[5],
                                std::array{LinkState::Ok, LinkState::Timeout, LinkState::Sync,
                                           LinkState::Checksum, LinkState::Closed},
                                outputs::LinkName);
        std::optional<double> value;
        if (!f[1].empty()) {
            double v = 0;
            const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), v);
            if (ec == std::errc{} && end == f[1].data() + f[1].size()) {
                value = v;
            }
        }
        if (!time || !alarm || !link || (!f[1].empty() && !value)) {
            bad(text);
            return;
        }
        hold(*time);
        out.history.add(*time, value, *alarm, *link);
        lastAlarm = *alarm;
        lastLink = *link;
        ++out.rows;
    }

    // The seconds since the last row keep its states.
    void hold(Millis time) {
        const std::int64_t second = time / kSecond;
        if (lastSecond && second > *lastSecond + 1 &&
            (second - *lastSecond) * kSecond <= History::kJoinGap) {
            for (std::int64_t s = *lastSecond + 1; s < second; ++s) {
                out.history.add(s * kSecond, std::nullopt, lastAlarm, lastLink);
            }
        }
        if (!lastSecond || second > *lastSecond) {
            lastSecond = second;
        }
    }
};

// The end of the line that begins at `from`, a line end inside quotes not counted; npos when
// the text ends first.
std::size_t LineEnd(std::string_view text, std::size_t from) {
    std::size_t end = text.find('\n', from);
    while (end != std::string_view::npos) {
        const std::string_view line = text.substr(from, end - from);
        if (line.find('"') == std::string_view::npos ||
            std::count(line.begin(), line.end(), '"') % 2 == 0) {
            return end;
        }
        end = text.find('\n', end + 1);
    }
    return end;
}

// Reads the rows of `text`; returns where its unfinished last line begins.
std::size_t ReadLines(std::string_view text, RowReader& reader) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = LineEnd(text, start);
        if (end == std::string_view::npos) {
            return start;
        }
        reader.row(text.substr(start, end - start));
        start = end + 1;
    }
    return start;
}

} // namespace

void ReadRecordText(std::string_view text, LoadedRecord& into) {
    RowReader reader{into, {}, 0, {}, {}, {}};
    const std::size_t rest = ReadLines(text, reader);
    if (rest < text.size()) {
        reader.row(text.substr(rest)); // a last line without its end
    }
}

LoadedRecord LoadRecord(const std::string& path, std::size_t block) {
    LoadedRecord record;
    os::RegularFile file(path, {});
    if (!file.isOpen()) {
        record.error = "cannot be read: " + file.error();
        return record;
    }
    RowReader reader{record, {}, 0, {}, {}, {}};
    std::string buffer;
    std::size_t kept = 0;  // the unfinished line carried over from the last block
    bool skipping = false; // through the rest of a line too long to be a row
    for (;;) {
        buffer.resize(kept + block);
        const std::size_t got = file.read(buffer.data() + kept, block);
        buffer.resize(kept + got);
        if (got == 0) {
            break;
        }
        if (skipping) {
            const std::size_t end = buffer.find('\n');
            skipping = end == std::string::npos;
            buffer.erase(0, skipping ? buffer.size() : end + 1);
        }
        const std::size_t rest = ReadLines(buffer, reader);
        buffer.erase(0, rest);
        kept = buffer.size();
        if (kept > kMaxLineBytes) {
            ++reader.line;
            reader.bad(buffer);
            buffer.clear();
            kept = 0;
            skipping = true;
        }
    }
    if (!file.error().empty()) {
        record.error = "cannot be read: " + file.error();
    }
    if (!buffer.empty()) {
        reader.row(buffer);
    }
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
