#include "serial/ports_config.h"

#include "core/main_window.h"
#include "os/atomic_file.h"
#include "os/port_device.h"
#include "os/regular_file.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

namespace thermavik::serial {

namespace {

// A hand-written ports file of a few lines; anything larger is not one.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// What some editors put at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The content without a byte order mark, which is no part of the first line.
std::string_view WithoutMark(std::string_view content) {
    if (content.starts_with(kByteOrderMark)) {
        content.remove_prefix(kByteOrderMark.size());
    }
    return content;
}

// Where a comment starts: a '#' that begins the line or follows a space or a tab, so that
// "COM2 = /dev/ttyUSB9  # spare" names /dev/ttyUSB9. The end of the line when there is none.
std::size_t CommentStart(std::string_view line) {
    for (std::size_t at = line.find('#'); at != std::string_view::npos;
         at = line.find('#', at + 1)) {
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') {
            return at;
        }
    }
    return line.size();
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::vector<std::string_view> Lines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        lines.push_back(content.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        content.remove_prefix(end + 1);
    }
    return lines;
}

// The number of a "COMn" key, 0 when the key is no such name.
int ComNumber(std::string_view key) {
    if (key.size() < 4 || Lower(key.substr(0, 3)) != "com") {
        return 0;
    }
    int number = 0;
    const char* end = key.data() + key.size();
    const auto [ptr, ec] = std::from_chars(key.data() + 3, end, number);
    return ec == std::errc{} && ptr == end && number >= 1 && number <= os::kHighestComPort ? number
                                                                                           : 0;
}

struct Line {
    enum Kind { Blank, Port, Reconnect, Bad } kind = Blank;
    int number = 0;
    std::string value;
    std::string problem;
};

Line ReadLine(std::string_view raw) {
    const std::string_view text = Trim(raw.substr(0, CommentStart(raw)));
    if (text.empty()) {
        return {};
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {
            Line::Bad, 0, {}, "no \"=\"; a line reads \"COMn = DEVICE\" or \"reconnect = yes\""};
    }
    const std::string_view key = Trim(text.substr(0, equals));
    const std::string_view value = Trim(text.substr(equals + 1));
    if (Lower(key) == "reconnect") {
        const std::string word = Lower(value);
        if (word == "yes" || word == "true" || word == "on" || word == "1") {
            return {Line::Reconnect, 1, {}, {}};
        }
        if (word == "no" || word == "false" || word == "off" || word == "0") {
            return {Line::Reconnect, 0, {}, {}};
        }
        return {Line::Bad, 0, {}, "reconnect takes yes or no, not \"" + std::string(value) + "\""};
    }
    const int number = ComNumber(key);
    if (number == 0) {
        return {Line::Bad,
                0,
                {},
                "unknown setting \"" + std::string(key) + "\" (COM1 to COM255, or reconnect)"};
    }
    if (value.empty()) {
        return {Line::Bad, 0, {}, std::string(key) + " names no device"};
    }
    return {Line::Port, number, std::string(value), {}};
}

} // namespace

namespace {

// "COM17, COM20": the ports the file gives that the port list does not show.
std::string Unlisted(const PortsConfig& config) {
    std::string names;
    for (const auto& [number, device] : config.devices) {
        if (number > core::kListedPorts) {
            names += (names.empty() ? "COM" : ", COM") + std::to_string(number);
        }
    }
    return names;
}

// The line end of the content's first line: a file written with CR LF keeps them.
std::string_view LineEnd(std::string_view content) {
    const std::size_t end = content.find('\n');
    return end != std::string_view::npos && end > 0 && content[end - 1] == '\r' ? "\r\n" : "\n";
}

} // namespace

ParsedPortsConfig ParsePortsConfig(std::string_view content, const std::string& fileName) {
    ParsedPortsConfig parsed;
    const std::vector<std::string_view> lines = Lines(WithoutMark(content));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = ReadLine(lines[i]);
        const std::string where = fileName + " line " + std::to_string(i + 1) + ": ";
        switch (line.kind) {
        case Line::Blank:
            break;
        case Line::Port:
            if (parsed.config.devices.count(line.number) != 0) {
                parsed.problems.push_back(where + "COM" + std::to_string(line.number) +
                                          " is given again; this line counts");
            }
            parsed.config.devices[line.number] = line.value;
            break;
        case Line::Reconnect:
            parsed.config.reconnect = line.number != 0;
            break;
        case Line::Bad:
            parsed.problems.push_back(where + line.problem + "; the line is ignored");
            break;
        }
    }
    if (const std::string unlisted = Unlisted(parsed.config); !unlisted.empty()) {
        parsed.problems.push_back(fileName + ": the port list stops at COM" +
                                  std::to_string(core::kListedPorts) + ", so " + unlisted +
                                  " cannot be picked in it; --com N still opens them");
    }
    return parsed;
}

std::string WithPortDevice(std::string_view content, int number, const std::string& device) {
    const std::string_view body = WithoutMark(content);
    const std::string_view end = LineEnd(body);
    std::string out(content.substr(0, content.size() - body.size()));
    const std::size_t start = out.size();
    bool written = device.empty();
    const std::string setting = "COM" + std::to_string(number) + " = " + device;
    for (const std::string_view raw : Lines(body)) {
        const Line line = ReadLine(raw);
        if (line.kind == Line::Port && line.number == number) {
            if (!written) {
                // The line's own comment stays with it.
                const std::string_view comment = Trim(raw.substr(CommentStart(raw)));
                out += setting + (comment.empty() ? "" : "  ") + std::string(comment);
                out += raw.ends_with('\r') ? "\r\n" : "\n";
                written = true;
            }
            continue;
        }
        out += raw;
        out += '\n';
    }
    if (!written) {
        if (out.size() == start) {
            out += "# The devices COM numbers stand for (COMn = DEVICE), and reconnect = yes|no";
            out += end;
        }
        out += setting;
        out += end;
    }
    return out;
}

PortsFile::PortsFile(std::filesystem::path path, Reporter report)
    : path_(std::move(path)), report_(std::move(report)) {}

namespace {

// The file's content, nothing when it is missing; throws the reason it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    os::FileContent read =
        os::ReadRegularFile(path, {kMaxFileBytes, "larger than a ports file can be"});
    if (read.missing) {
        return std::nullopt;
    }
    if (!read.error.empty()) {
        throw std::runtime_error(read.error);
    }
    return std::move(read.content);
}

} // namespace

const PortsConfig& PortsFile::load() {
    config_ = {};
    if (path_.empty()) {
        return config_;
    }
    std::string about;
    std::vector<std::string> problems;
    try {
        if (const auto content = ReadFile(path_)) {
            ParsedPortsConfig parsed = ParsePortsConfig(*content, path_.string());
            config_ = std::move(parsed.config);
            problems = std::move(parsed.problems);
            about = *content;
        }
    } catch (const std::exception& e) {
        problems = {"cannot read " + path_.string() + ": " + e.what() +
                    "; the monitor goes on without it"};
        about = problems.front();
    }
    if (problems.empty()) {
        lastReported_.clear();
    } else if (about != lastReported_) {
        for (const std::string& problem : problems) {
            report_(problem);
        }
        lastReported_ = about;
    }
    return config_;
}

std::string PortsFile::setDevice(int number, const std::string& device) {
    if (path_.empty()) {
        return "no folder for the ports file (neither XDG_CONFIG_HOME nor HOME is set)";
    }
    std::string content;
    try {
        content = ReadFile(path_).value_or("");
    } catch (const std::exception& e) {
        return "cannot read " + path_.string() + ": " + e.what();
    }
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) {
        return "cannot write " + path_.string() + ": " + ec.message();
    }
    if (const std::error_code failed =
            os::ReplaceFile(path_, WithPortDevice(content, number, device), true)) {
        return "cannot write " + path_.string() + ": " + failed.message();
    }
    load();
    return {};
}

} // namespace thermavik::serial
