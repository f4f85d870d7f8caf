/*
 * Checks the options against each other and fills in what comes from the environment and from
 * files. ResolveOptions runs the steps in order and stops at the first problem, which it returns
 * as text for the user; an empty string means that all is well. Conflicts between options, the
 * limits and the record come first, then the maker's addresses and the ports. The broker comes
 * last, because its discovery settings take over the maker's web address.
 */
#include "program/option_checks.h"

#include "core/text_value.h"
#include "history/time_text.h"
#include "os/display.h"
#include "os/mqtt_tls.h"
#include "os/port_device.h"
#include "os/record_file.h"
#include "outputs/record.h"
#include "serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

namespace thermavik::program {

namespace {

// A variable that is set, else nullptr; `empty` says whether an empty value counts as set.
const char* Variable(const os::Getenv& getenv, const char* name, bool empty = false) {
    // An empty getenv counts as an environment with nothing set.
    const char* value = getenv ? getenv(name) : nullptr;
    return value != nullptr && (empty || *value != '\0') ? value : nullptr;
}

// The password from the URL, else the first line of the password file, else the environment.
std::string FillPassword(const Options& o, const os::Getenv& getenv,
                         outputs::BrokerAddress& address) {
    // A password from the URL wins, and then the file is not even opened.
    if (address.password) {
        return {};
    }
    if (!o.mqttPasswordFile.empty()) {
        std::ifstream in(o.mqttPasswordFile, std::ios::binary);
        std::string line;
        // An empty file fails here, while a file holding just a line break gives an empty
        // password.
        if (!in || !std::getline(in, line)) {
            return "--mqtt-password-file " + o.mqttPasswordFile + ": cannot be read";
        }
        // The binary read keeps the carriage return of a CRLF ending, which would otherwise become
        // part of the password.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Once a password file is given, the environment is not asked, even when the line is
        // empty.
        address.password = line;
    } else if (const char* value = Variable(getenv, "THERMAVIK_MQTT_PASSWORD", true)) {
        address.password = std::string(value);
    }
    return {};
}

// A topic prefix for a message: quoted, escaped, and cut short when it is long.
std::string ShownPrefix(const std::string& prefix) {
    // A prefix of 41 bytes shows its first 40 in quotes, with the dots after the closing quote.
    constexpr std::size_t kShown = 40;
    return prefix.size() <= kShown ? outputs::JsonString(prefix)
                                   : outputs::JsonString(prefix.substr(0, kShown)) + "...";
}

// Home Assistant's discovery as the options ask for it, or why they cannot have it.
std::string ResolveDiscovery(Options& o) {
    // Switching discovery off leaves o.discovery as it was; naming a prefix at the same time is a
    // contradiction.
    if (o.mqttNoDiscovery) {
        return o.mqttDiscoveryPrefix
                   ? "--mqtt-discovery-prefix and --no-mqtt-discovery go against each other"
                   : std::string();
    }
    outputs::Discovery discovery;
    if (o.mqttDiscoveryPrefix) {
        std::string prefix = *o.mqttDiscoveryPrefix;
        // Trailing slashes go before the check, so "home//" is checked and kept as "home", and "/"
        // is checked as an empty prefix.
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

// Without a URL, the options that only make sense with a broker are refused instead of being
// silently ignored.
std::string ResolveBroker(Options& o, const os::Getenv& getenv) {
    if (o.mqttUrl.empty()) {
        if (o.mqttDiscoveryPrefix || o.mqttNoDiscovery) {
            return "--mqtt-discovery-prefix and --no-mqtt-discovery go with --mqtt";
        }
        return o.mqttCa.empty() && o.mqttPasswordFile.empty()
                   ? std::string()
                   : "--mqtt-ca and --mqtt-password-file go with --mqtt";
    }
    outputs::ParsedBrokerAddress parsed = outputs::ParseBrokerUrl(o.mqttUrl);
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    // A reference into parsed, valid for these checks because the address is moved out only at the
    // end.
    const std::string& prefix = parsed.address.prefix;
    if (std::string problem = outputs::StatePrefixProblem(prefix); !problem.empty()) {
        return "--mqtt: the topic prefix " + ShownPrefix(prefix) + " " + problem;
    }
    if (std::string error = ResolveDiscovery(o); !error.empty()) {
        return error;
    }
    if (std::string error = FillPassword(o, getenv, parsed.address); !error.empty()) {
        return error;
    }
    if (!o.mqttCa.empty()) {
        if (!parsed.address.tls) {
            return "--mqtt-ca is for mqtts:// only";
        }
        // Opened only to see that it can be read; the stream closes again at once.
        if (!std::ifstream(o.mqttCa)) {
            return "--mqtt-ca " + o.mqttCa + ": cannot be read";
        }
    }
    if (parsed.address.tls && !os::MqttTlsAvailable()) {
        return "mqtts:// cannot be used: TLS is not available in this build; use mqtt://";
    }
    // Set after every check has passed, so a refused broker never gets into o.broker, though
    // o.discovery may be filled by then.
    o.broker = std::move(parsed.address);
    return {};
}

// A record that cannot be kept is refused before the monitor starts; one that fails later is
// said and resumed. Nothing is recorded when the program only prints something and ends.
std::string CheckRecord(const Options& o) {
    if (o.record.empty() || o.help || o.version || o.listPorts) {
        return {};
    }
    const std::string error = os::CheckRecordPath(o.record, outputs::kRecordHeader);
    return error.empty() ? error : "--record " + o.record + ": " + error;
}

// Compares without regard to case by lowering its own copy of text, so "Plot.PNG" ends with
// ".png". The caller must give end in lower case.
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
    // True when exactly one of the two is given; the message then names the missing partner.
    if (o.plot.empty() != o.plotOut.empty()) {
        return o.plot.empty() ? "--out goes with --plot"
                              : "--plot needs --out FILE.png or FILE.svg";
    }
    if (!o.plotOut.empty() && !EndsWith(o.plotOut, ".png") && !EndsWith(o.plotOut, ".svg")) {
        return "--out takes a .png or .svg file, not \"" + o.plotOut + "\"";
    }
    // A time range needs a file to read from: --history without a file does not take one.
    if ((o.fromMs || o.toMs) && o.plot.empty() && o.historyFile.empty()) {
        return "--from and --to go with --plot or --history FILE";
    }
    // Equal times are refused too, as they would leave an empty range.
    if (o.fromMs && o.toMs && *o.fromMs >= *o.toMs) {
        return "--from must come before --to";
    }
    // Tries to open each file that was named, so that an unreadable one is refused here with its
    // option's name; the empty names are skipped.
    for (const auto& [name, file] :
         {std::pair{"--plot ", &o.plot}, std::pair{"--history ", &o.historyFile}}) {
        if (!file->empty() && !std::ifstream(*file)) {
            return name + *file + ": cannot be read";
        }
    }
    return {};
}

} // namespace

// Changes o as it goes, so after an error some fields may be filled and others not.
std::string ResolveOptions(Options& o, const os::Getenv& getenv) {
    if (o.headless && (!o.screenshot.empty() || o.reportShown)) {
        return "--screenshot and --report-shown need the window, not --headless";
    }
    if (std::string error = CheckHistory(o); !error.empty()) {
        return error;
    }
    // Equal limits are refused as well: 20 and 20 fail, 19.5 and 20 pass.
    if (o.limits.lower >= o.limits.upper) {
        return "the lower limit " + core::ShortestText(o.limits.lower) +
               " is not below the upper limit " + core::ShortestText(o.limits.upper) +
               " (--lower, --upper)";
    }
    if (std::string error = CheckRecord(o); !error.empty()) {
        return error;
    }
    // A given option wins over the variable, even with an empty value, which clears the address.
    // An empty variable counts as unset and leaves the address that o already has.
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
        // Done after both sources, so an address from either loses its trailing slashes.
        o.maker.webAddress.pop_back();
    }
    // Asks for the variable of each possible COM number; only those with a non-empty value get an
    // entry.
    for (int n = 1; n <= os::kHighestComPort; ++n) {
        if (const char* device = Variable(getenv, serial::PortVariable(n).c_str())) {
            o.portVariables[n] = device;
        }
    }
    // The wrapper can be called even when getenv is empty; it then finds nothing set.
    o.portsFile = os::PortsConfigPath(
        [&getenv](const char* name) { return getenv ? getenv(name) : nullptr; });
    o.displayNamed = os::DisplayNamed(getenv, o.toolkitArguments);
    o.serviceManager = os::ServiceManagerOf(getenv);
    // Must stay after the maker's web address is settled, since ResolveDiscovery copies it into
    // supportUrl.
    return ResolveBroker(o, getenv);
}

} // namespace thermavik::program
