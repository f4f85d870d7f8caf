#include "options/option_checks.h"

#include "core/diagnostics.h"
#include "core/text_value.h"
#include "history/time_text.h"
#include "os/display.h"
#include "os/mqtt_tls.h"
#include "os/port_device.h"
#include "os/record_file.h"
#include "os/regular_file.h"
#include "outputs/board_file.h"
#include "outputs/record.h"
#include "serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace thermavik::program {

namespace {

// A variable that is set, else nullptr; `empty` says whether an empty value counts as set.
const char* Variable(const os::Getenv& getenv, const char* name, bool empty = false) {
    const char* value = getenv ? getenv(name) : nullptr;
    return value != nullptr && (empty || *value != '\0') ? value : nullptr;
}

// A password is a line.
constexpr os::FileRules kPasswordFile{4 * 1024, "larger than 4 KiB, more than a password line",
                                      false, true};
constexpr const char* kCredential = "mqtt-password";

// "NAME FILE: cannot be read: REASON" for a file that cannot be had.
std::string Unreadable(const std::string& name, const std::string& file, const std::string& why) {
    return name + " " + file + ": cannot be read: " + why;
}

// The first line of a password file, without its end. Returns why it cannot be had; a
// missing file is no password when `missingIsNone`.
std::string ReadPasswordLine(const std::string& name, const std::filesystem::path& path,
                             std::optional<std::string>& password, bool missingIsNone = false) {
    const os::FileContent read = os::ReadRegularFile(path, kPasswordFile);
    if (read.missing && missingIsNone) {
        return {};
    }
    if (!read.error.empty() || read.content.empty()) {
        return Unreadable(name, path.string(), read.error.empty() ? "it is empty" : read.error);
    }
    std::string line = read.content.substr(0, read.content.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    password = std::move(line);
    return {};
}

// The password from the URL, else the first line of the password file, else the environment,
// else the service manager's credential (systemd's LoadCredential=mqtt-password:FILE).
std::string FillPassword(const Options& o, const os::Getenv& getenv,
                         outputs::BrokerAddress& address) {
    if (address.password) {
        return {};
    }
    if (!o.mqttPasswordFile.empty()) {
        return ReadPasswordLine("--mqtt-password-file", o.mqttPasswordFile, address.password);
    }
    if (const char* value = Variable(getenv, "THERMAVIK_MQTT_PASSWORD", true)) {
        address.password = std::string(value);
    } else if (const char* folder = Variable(getenv, "CREDENTIALS_DIRECTORY")) {
        // A unit may pass other credentials and not this one.
        return ReadPasswordLine("the credential", std::filesystem::path(folder) / kCredential,
                                address.password, true);
    }
    return {};
}

// Whether `host` is this machine's loopback: 127.0.0.0/8, ::1 or localhost.
bool Loopback(std::string host) {
    for (char& c : host) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (host == "localhost" || host == "localhost." || host == "::1") {
        return true;
    }
    if (host.rfind("::ffff:", 0) == 0) {
        host.erase(0, 7);
    }
    int parts = 0;
    for (std::size_t at = 0; at <= host.size() && parts < 5; ++parts) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string_view part = std::string_view(host).substr(at, end - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) {
            return false;
        }
        at = end + 1;
    }
    return parts == 4;
}

// A topic prefix for a message: quoted, escaped, and cut short when it is long.
std::string ShownPrefix(const std::string& prefix) {
    constexpr std::size_t kShown = 40;
    return prefix.size() <= kShown ? outputs::JsonString(prefix)
                                   : outputs::JsonString(prefix.substr(0, kShown)) + "...";
}

// Home Assistant's discovery as the options ask for it, or why they cannot have it.
std::string ResolveDiscovery(Options& o) {
    if (o.mqttNoDiscovery) {
        return o.mqttDiscoveryPrefix
                   ? "--mqtt-discovery-prefix and --no-mqtt-discovery go against each other"
                   : std::string();
    }
    outputs::Discovery discovery;
    if (o.mqttDiscoveryPrefix) {
        std::string prefix = *o.mqttDiscoveryPrefix;
        while (!prefix.empty() && prefix.back() == '/') {
            prefix.pop_back();
        }
        if (std::string problem = outputs::DiscoveryPrefixProblem(prefix); !problem.empty()) {
            return "--mqtt-discovery-prefix: the prefix " + ShownPrefix(prefix) + " " + problem;
        }
        discovery.prefix = std::move(prefix);
    }
    discovery.supportUrl = o.maker.webAddress;
    o.discovery = std::move(discovery);
    return {};
}

// The broker of a URL given to `name` (--mqtt, --wall), with its password, or why it cannot
// be had; `more` checks what else goes with it once the topic prefix is good.
std::string ResolveAddress(Options& o, const os::Getenv& getenv, const std::string& name,
                           const std::string& url, std::optional<outputs::BrokerAddress>& into,
                           std::string (*more)(Options&) = nullptr) {
    outputs::ParsedBrokerAddress parsed = outputs::ParseBrokerUrl(url);
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    const std::string& prefix = parsed.address.prefix;
    if (std::string problem = outputs::StatePrefixProblem(prefix); !problem.empty()) {
        return name + ": the topic prefix " + ShownPrefix(prefix) + " " + problem;
    }
    if (std::string error = more ? more(o) : std::string(); !error.empty()) {
        return error;
    }
    if (std::string error = FillPassword(o, getenv, parsed.address); !error.empty()) {
        return error;
    }
    if (!o.mqttCa.empty()) {
        if (!parsed.address.tls) {
            return "--mqtt-ca is for mqtts:// only";
        }
        if (const os::RegularFile ca(o.mqttCa, os::kCaBundle); !ca.isOpen()) {
            return Unreadable("--mqtt-ca", o.mqttCa, ca.error());
        }
    }
    if (parsed.address.tls && !os::MqttTlsAvailable()) {
        return "mqtts:// cannot be used: TLS is not available in this build; use mqtt://";
    }
    for (const outputs::BrokerHost& b : outputs::Brokers(parsed.address)) {
        if (parsed.address.password && !parsed.address.tls && !Loopback(b.host)) {
            core::Report("the broker's password goes in clear text to " + b.host +
                         " (mqtt://); mqtts:// keeps it from the network");
            break;
        }
    }
    into = std::move(parsed.address);
    return {};
}

std::string ResolveBroker(Options& o, const os::Getenv& getenv) {
    if (o.mqttUrl.empty()) {
        if (o.mqttDiscoveryPrefix || o.mqttNoDiscovery) {
            return "--mqtt-discovery-prefix and --no-mqtt-discovery go with --mqtt";
        }
        // The wall's broker takes them too.
        return (o.mqttCa.empty() && o.mqttPasswordFile.empty()) || !o.wallUrl.empty()
                   ? std::string()
                   : "--mqtt-ca and --mqtt-password-file go with --mqtt";
    }
    return ResolveAddress(o, getenv, "--mqtt", o.mqttUrl, o.broker, &ResolveDiscovery);
}

// The wall reads a broker instead of running the monitor.
std::string ResolveWall(Options& o, const os::Getenv& getenv) {
    if (!o.wall) {
        return o.namesFile.empty() ? std::string() : "--names goes with --wall";
    }
    if (o.wallUrl.empty() && !o.boards) {
        return "--wall needs a broker URL, or --boards for the wall of this process's boards";
    }
    if (!o.wallUrl.empty() && !o.mqttUrl.empty()) {
        return "--wall and --mqtt go against each other";
    }
    if (o.headless || o.history || !o.plot.empty()) {
        return "--wall is a window of its own: it goes without --headless, --history and --plot";
    }
    if (!o.namesFile.empty()) {
        if (const os::RegularFile names(o.namesFile, {}); !names.isOpen()) {
            return Unreadable("--names", o.namesFile, names.error());
        }
    }
    return o.wallUrl.empty() ? std::string()
                             : ResolveAddress(o, getenv, "--wall", o.wallUrl, o.wallBroker);
}

// The wall of this process's boards: --wall without a URL, with --boards.
bool BoardsWall(const Options& o) {
    return o.wall && o.wallUrl.empty();
}

bool NamesBoard(const std::string& path) {
    return path.find(outputs::kBoardField) != std::string::npos;
}

// A monitor of several boards keeps a file of each, never one for all.
std::string CheckBoards(const Options& o) {
    if (!o.boards) {
        return {};
    }
    if (!o.headless && !BoardsWall(o)) {
        return "--boards needs --headless (or --wall without a URL)";
    }
    if (o.comPort > 0) {
        return "--boards and --com go against each other";
    }
    if (!o.boards->all && o.boards->ports.size() == 1) {
        return {};
    }
    // The wall's own state file names no board.
    const std::string* stateFile = BoardsWall(o) ? nullptr : &o.stateFile;
    for (const auto& [name, file] :
         {std::pair{"--record ", &o.record}, std::pair{"--state-file ", stateFile}}) {
        if (file != nullptr && !file->empty() && !NamesBoard(*file)) {
            return name + *file + ": several boards need {board} in the file name";
        }
    }
    return {};
}

// A record that cannot be kept is refused before the monitor starts; one that fails later is
// said and resumed. Nothing is recorded when the program only prints something and ends.
std::string CheckRecord(const Options& o) {
    if (o.record.empty() || o.help || o.version || o.listPorts) {
        return {};
    }
    if (o.boards && NamesBoard(o.record)) {
        return {}; // each board's file is checked as the board starts
    }
    const std::string error = os::CheckRecordPath(o.record, app::kRecordHeader);
    return error.empty() ? error : "--record " + o.record + ": " + error;
}

bool EndsWith(std::string text, std::string_view end) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The history window, --plot and their times.
std::string CheckHistory(const Options& o) {
    if (o.history && o.headless) {
        return "--history needs the window, not --headless";
    }
    if (!o.plot.empty() && o.history) {
        return "--plot and --history go against each other";
    }
    if (o.plot.empty() != o.plotOut.empty()) {
        return o.plot.empty() ? "--out goes with --plot"
                              : "--plot needs --out FILE.png or FILE.svg";
    }
    if (!o.plotOut.empty() && !EndsWith(o.plotOut, ".png") && !EndsWith(o.plotOut, ".svg")) {
        return "--out takes a .png or .svg file, not \"" + o.plotOut + "\"";
    }
    if ((o.fromMs || o.toMs) && o.plot.empty() && o.historyFile.empty()) {
        return "--from and --to go with --plot or --history FILE";
    }
    if (o.fromMs && o.toMs && *o.fromMs >= *o.toMs) {
        return "--from must come before --to";
    }
    for (const auto& [name, file] :
         {std::pair{"--plot ", &o.plot}, std::pair{"--history ", &o.historyFile}}) {
        if (file->empty()) {
            continue;
        }
        if (const os::RegularFile record(*file, {}); !record.isOpen()) {
            return name + *file + ": cannot be read: " + record.error();
        }
    }
    return {};
}

} // namespace

std::string ResolveOptions(Options& o, const os::Getenv& getenv) {
    if (o.headless && (!o.screenshot.empty() || o.reportShown)) {
        return "--screenshot and --report-shown need the window, not --headless";
    }
    if (std::string error = CheckBoards(o); !error.empty()) {
        return error;
    }
    if (std::string error = CheckHistory(o); !error.empty()) {
        return error;
    }
    if (o.limits.lower >= o.limits.upper) {
        return "the lower limit " + core::ShortestText(o.limits.lower) +
               " is not below the upper limit " + core::ShortestText(o.limits.upper) +
               " (--lower, --upper)";
    }
    if (std::string error = CheckRecord(o); !error.empty()) {
        return error;
    }
    if (o.makerUrl) {
        o.maker.webAddress = *o.makerUrl;
    } else if (const char* value = Variable(getenv, "THERMAVIK_MAKER_URL")) {
        o.maker.webAddress = value;
    }
    if (o.makerEmail) {
        o.maker.supportEmail = *o.makerEmail;
    } else if (const char* value = Variable(getenv, "THERMAVIK_MAKER_EMAIL")) {
        o.maker.supportEmail = value;
    }
    // The caption shows the address with a slash; the links open it without.
    while (!o.maker.webAddress.empty() && o.maker.webAddress.back() == '/') {
        o.maker.webAddress.pop_back();
    }
    for (int n = 1; n <= os::kHighestComPort; ++n) {
        if (const char* device = Variable(getenv, serial::PortVariable(n).c_str())) {
            o.portVariables[n] = device;
        }
    }
    if (const char* folder = Variable(getenv, "THERMAVIK_SERIAL_BY_ID")) {
        o.serialById = folder;
    }
    o.portsFile = os::PortsConfigPath(
        [&getenv](const char* name) { return getenv ? getenv(name) : nullptr; });
    o.displayNamed = os::DisplayNamed(getenv, o.toolkitArguments);
    o.serviceManager = os::ServiceManagerOf(getenv);
    if (std::string error = ResolveWall(o, getenv); !error.empty()) {
        return error;
    }
    return ResolveBroker(o, getenv);
}

} // namespace thermavik::program
