#include "core/port_setting.h"

#include "core/monitor.h"
#include "os/atomic_file.h"
#include "os/regular_file.h"

#include <cmath>
#include <cstdlib>

namespace thermavik::core {

namespace {
// No file the program writes comes near this; a larger one was not written by us.
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}
} // namespace

std::string FormatPortSetting(std::uint8_t port) {
    std::string line(1, ' ');
    line += std::to_string(port);
    line += " \r\n";
    return line;
}

std::string LastField(std::string_view content) {
    std::string kept;
    std::size_t i = 0;
    while (i < content.size()) {
        while (i < content.size() && IsBlank(content[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < content.size() && content[i] != ',' && !IsLineEnd(content[i])) {
            ++i;
        }
        kept.assign(content.substr(start, i - start));
        if (i < content.size()) {
            // CR LF ends one line, not two.
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
                ++i;
            }
            ++i;
        }
    }
    return kept;
}

std::uint8_t PortNumberOfField(std::string_view field) {
    const std::string_view head = field.substr(0, 2);
    std::size_t i = 0;
    while (i < head.size() && IsBlank(head[i])) {
        ++i;
    }
    std::string number;
    if (i < head.size() && (head[i] == '-' || head[i] == '+')) {
        number += head[i++];
    }
    bool anyDigit = false;
    bool point = false;
    for (; i < head.size(); ++i) {
        const char c = head[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    if (!anyDigit) {
        return 0;
    }
    const double value = std::nearbyint(std::strtod(number.c_str(), nullptr)); // half to even
    if (value < 0 || value > 255) {
        throw SettingsError("port number out of range");
    }
    return static_cast<std::uint8_t>(value);
}

std::string ReadSettingsFile(const std::filesystem::path& path) {
    os::FileContent read =
        os::ReadRegularFile(path, {kMaxSettingsFileBytes, "larger than the program ever writes"});
    if (read.missing) {
        throw SettingsError("cannot read " + path.string() +
                            ": no such file (pick a port in the list to make it)");
    }
    if (!read.error.empty()) {
        throw SettingsError("cannot read " + path.string() + ": " + read.error);
    }
    return std::move(read.content);
}

void WriteSettingsFile(const std::filesystem::path& path, std::uint8_t port) {
    if (const std::error_code ec = os::ReplaceFile(path, FormatPortSetting(port), true)) {
        throw SettingsError("cannot write " + path.string() + ": " + ec.message());
    }
}

void LoadPortSetting(Monitor& m) {
    const std::string content = ReadSettingsFile(m.settingsFile);
    // The file is closed by now, so a conversion failure leaves nothing open.
    const std::string field = LastField(content);
    std::uint8_t port = 0;
    try {
        port = PortNumberOfField(field);
    } catch (const SettingsError&) {
        constexpr std::size_t kShown = 40;
        std::string shown = field.size() > kShown ? field.substr(0, kShown) + "..." : field;
        shown.erase(shown.find_last_not_of(" \t") + 1);
        throw SettingsError(m.settingsFile.string() + " holds \"" + shown +
                            "\", which is no port number");
    }
    ShowPortNumber(m, port);
}

void ShowPortNumber(Monitor& m, std::uint8_t port) {
    m.state.PortNumber = port;
    const std::string portText = "COM" + std::to_string(m.state.PortNumber);
    m.window.LabSJ[1].setCaption(portText);
    m.window.comdk.setText(portText);
}

} // namespace thermavik::core
