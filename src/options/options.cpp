#include "options/options.h"

#include "options/option_checks.h"

#include "app/user_settings.h"
#include "core/text_value.h"
#include "history/time_text.h"
#include "os/display.h"
#include "os/mqtt_tls.h"
#include "os/port_device.h"
#include "os/record_file.h"
#include "os/settings_folder.h"
#include "outputs/mqtt_url.h"
#include "outputs/record.h"
#include "serial/board_list.h"
#include "serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <string_view>

#ifndef THERMAVIK_VERSION
#define THERMAVIK_VERSION "unknown"
#endif

namespace thermavik::program {

namespace {

struct OptionRow {
    const char* name;
    const char* valueName; // nullptr for a switch; in brackets ("[FILE]") when it may be left out
    const char* help;
    // Stores the value; returns an error text, or empty when the value is good.
    std::function<std::string(Options&, const std::string&)> store;
};

std::string Milliseconds(const std::string& name, const std::string& text, int& into, int lowest) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < lowest) {
        return "--" + name + " takes a whole number of milliseconds" +
               (lowest > 0 ? " above 0" : "") + ", not \"" + text + "\"";
    }
    into = value;
    return {};
}

// Whether a row's value may be left out: it is then taken from the next argument only when that
// is no option.
bool OptionalValue(const OptionRow& row) {
    return row.valueName != nullptr && row.valueName[0] == '[';
}

std::string TimeValue(const std::string& name, const std::string& text,
                      std::optional<std::int64_t>& into) {
    into = history::ParseTimeOption(text);
    return into ? std::string()
                : "--" + name + " takes a time as " + std::string(history::kTimeForms) +
                      ", not \"" + text + "\"";
}

// The board reports whole degrees in one byte with a sign, and sixteenths: four decimals.
constexpr double kLimitRange = 255;
constexpr std::size_t kLimitDecimals = 4;

std::string Limit(const std::string& name, const std::string& text, double& into) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    const std::size_t point = text.find('.');
    const bool fewDecimals =
        point == std::string::npos || text.size() - point - 1 <= kLimitDecimals;
    const bool inRange = value >= -kLimitRange && value <= kLimitRange; // not "nan" either
    if (ec != std::errc{} || stop != end || !fewDecimals || !inRange) {
        return "--" + name + " takes a temperature in degrees Celsius from -255 to 255 with " +
               "at most four decimals, not \"" + text + "\"";
    }
    into = value == 0 ? 0 : value; // no "-0"
    return {};
}

// A hysteresis wider than this would keep a high alarm past the middle between the default limits.
constexpr double kMostHysteresis = 6;
constexpr double kMostNotifyAfter = 3600; // seconds

// A number from 0 to `most` with at most `decimals` decimals, in `unit`.
std::string Amount(const std::string& name, const std::string& text, double most,
                   std::size_t decimals, const char* unit, double& into) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    const std::size_t point = text.find('.');
    const bool fewDecimals = point == std::string::npos || text.size() - point - 1 <= decimals;
    if (ec != std::errc{} || stop != end || !fewDecimals || !(value >= 0 && value <= most)) {
        return "--" + name + " takes " + unit + " from 0 to " + core::ShortestText(most) +
               " with at most " + std::to_string(decimals) + " decimals, not \"" + text + "\"";
    }
    into = value == 0 ? 0 : value; // no "-0"
    return {};
}

const std::vector<OptionRow>& OptionTable() {
    static const std::vector<OptionRow> table = {
        {"state-file", "PATH",
         "after start-up and every event, write the displayed state to PATH as JSON",
         [](Options& o, const std::string& v) {
             o.stateFile = v;
             return std::string();
         }},
        {"state-every", "MS",
         "write the state file at most every MS milliseconds, the newest state each time",
         [](Options& o, const std::string& v) {
             return Milliseconds("state-every", v, o.stateEveryMs, 1);
         }},
        {"drain-every", "MS",
         "read the port every MS milliseconds (default 50 with the window, 250 without; 0 "
         "reads at every arrival)",
         [](Options& o, const std::string& v) {
             int ms = 0;
             std::string error = Milliseconds("drain-every", v, ms, 0);
             o.drainEveryMs = ms;
             return error;
         }},
        {"dismiss-boxes-after", "MS", "close each message box by itself after MS milliseconds",
         [](Options& o, const std::string& v) {
             return Milliseconds("dismiss-boxes-after", v, o.dismissBoxesAfterMs, 0);
         }},
        {"screenshot", "PATH", "save the window as a PNG when the program ends",
         [](Options& o, const std::string& v) {
             o.screenshot = v;
             return std::string();
         }},
        {"quit-after", "MS", "end the program after MS milliseconds",
         [](Options& o, const std::string& v) {
             return Milliseconds("quit-after", v, o.quitAfterMs, 1);
         }},
        {"maker-url", "ADDRESS", "the maker's web address (also THERMAVIK_MAKER_URL)",
         [](Options& o, const std::string& v) {
             o.makerUrl = v;
             return std::string();
         }},
        {"maker-email", "ADDRESS",
         "the maker's support e-mail address (also THERMAVIK_MAKER_EMAIL)",
         [](Options& o, const std::string& v) {
             o.makerEmail = v;
             return std::string();
         }},
        {"settings-dir", "DIR",
         "keep the file ComRs in DIR (made when missing) instead of the working folder",
         [](Options& o, const std::string& v) {
             o.settingsDir = v;
             return v.empty() ? std::string("--settings-dir takes a folder, not an empty text")
                              : std::string();
         }},
        {"report-shown", nullptr,
         "print \"shown NS\" (Unix time in nanoseconds) when the window is first painted",
         [](Options& o, const std::string&) {
             o.reportShown = true;
             return std::string();
         }},
        {"record", "FILE",
         "append a CSV record of the readings to FILE (a row a second and at every change "
         "of alarm or link state)",
         [](Options& o, const std::string& v) {
             o.record = v;
             return v.empty() ? std::string("--record needs a file name") : std::string();
         }},
        {"record-every", "MS", "a record row every MS milliseconds; 0 records every frame",
         [](Options& o, const std::string& v) {
             return Milliseconds("record-every", v, o.recordEveryMs, 0);
         }},
        {"headless", nullptr,
         "run without a window and without a display; the warning goes to stderr",
         [](Options& o, const std::string&) {
             o.headless = true;
             return std::string();
         }},
        {"com", "N", "open COMn for this run, without writing ComRs",
         [](Options& o, const std::string& v) {
             int n = 0;
             const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
             if (ec != std::errc{} || end != v.data() + v.size() || n < 1 || n > 255) {
                 return "--com takes a port number from 1 to 255, not \"" + v + "\"";
             }
             o.comPort = n;
             return std::string();
         }},
        {"boards", "PORTS",
         "with --headless or --wall, monitor several boards: COM numbers (1,3,5-8), device paths, "
         "or "
         "all for every serial device found; --record and --state-file then name {board}",
         [](Options& o, const std::string& v) {
             auto parsed = serial::ParseBoardList(v, os::kHighestComPort);
             if (const auto* error = std::get_if<std::string>(&parsed)) {
                 return "--boards: " + *error;
             }
             o.boards = std::get<serial::BoardList>(std::move(parsed));
             return std::string();
         }},
        {"mqtt", "URL",
         "publish to an MQTT broker: mqtt://[user[:password]@]host[:port][/prefix] "
         "or mqtts://; several brokers as host[:port],host[:port],...",
         [](Options& o, const std::string& v) {
             o.mqttUrl = v;
             return std::string();
         }},
        {"mqtt-ca", "FILE", "the certificate authority that signed the broker's (mqtts://)",
         [](Options& o, const std::string& v) {
             o.mqttCa = v;
             return std::string();
         }},
        {"mqtt-password-file", "FILE",
         "the broker password, the first line of FILE (also THERMAVIK_MQTT_PASSWORD)",
         [](Options& o, const std::string& v) {
             o.mqttPasswordFile = v;
             return std::string();
         }},
        {"mqtt-discovery-prefix", "P",
         "publish Home Assistant's discovery under P instead of homeassistant",
         [](Options& o, const std::string& v) {
             o.mqttDiscoveryPrefix = v;
             return std::string();
         }},
        {"no-mqtt-discovery", nullptr, "publish no Home Assistant discovery",
         [](Options& o, const std::string&) {
             o.mqttNoDiscovery = true;
             return std::string();
         }},
        {"wall", "[URL]",
         "show every board that publishes under the broker's prefix as a tile, instead of "
         "the monitor: mqtt://[user[:password]@]host[:port][/prefix] or mqtts://; without "
         "URL, with --boards, the boards of this process instead of running headless",
         [](Options& o, const std::string& v) {
             o.wall = true;
             o.wallUrl = v;
             return std::string();
         }},
        {"names", "FILE", "the wall's names of the boards, lines \"ID = Bench 3\"",
         [](Options& o, const std::string& v) {
             o.namesFile = v;
             return v.empty() ? std::string("--names needs a file name") : std::string();
         }},
        {"history", "[FILE]",
         "open the history window at the start (Ctrl+H or a double-click on the chart opens "
         "it too); with FILE, a record of --record in it instead of the monitor",
         [](Options& o, const std::string& v) {
             o.history = true;
             o.historyFile = v;
             return std::string();
         }},
        {"plot", "FILE", "draw the record FILE into the picture of --out, without a display",
         [](Options& o, const std::string& v) {
             o.plot = v;
             return v.empty() ? std::string("--plot needs a file name") : std::string();
         }},
        {"out", "FILE", "the picture --plot draws: FILE.png, or FILE.svg",
         [](Options& o, const std::string& v) {
             o.plotOut = v;
             return std::string();
         }},
        {"from", "T",
         "--plot and --history FILE start at T: YYYY-MM-DD[THH:MM[:SS[.mmm]]], local time, "
         "or UTC with a Z after it",
         [](Options& o, const std::string& v) { return TimeValue("from", v, o.fromMs); }},
        {"to", "T", "--plot and --history FILE end at T, in the same forms",
         [](Options& o, const std::string& v) { return TimeValue("to", v, o.toMs); }},
        {"list-ports", nullptr,
         "print the serial devices found and the device each COM number opens, and exit",
         [](Options& o, const std::string&) {
             o.listPorts = true;
             return std::string();
         }},
        {"reconnect", nullptr,
         "open the port once its device is there, at the start or after it went away (also "
         "reconnect = yes)",
         [](Options& o, const std::string&) {
             o.reconnect = true;
             return std::string();
         }},
        {"upper", "C",
         "the upper limit in degrees Celsius, 30 unless given (25.5 for a decimal): the high "
         "alarm holds at or above it",
         [](Options& o, const std::string& v) { return Limit("upper", v, o.limits.upper); }},
        {"lower", "C",
         "the lower limit in degrees Celsius, 18 unless given: the low alarm holds at or "
         "below it; below the upper limit",
         [](Options& o, const std::string& v) { return Limit("lower", v, o.limits.lower); }},
        {"notify", nullptr,
         "a desktop notice when an alarm, a sensor error or a link fault starts and when it "
         "ends, once it held for --notify-after",
         [](Options& o, const std::string&) {
             o.notify = true;
             return std::string();
         }},
        {"hysteresis", "C",
         "an alarm of the notices, the record, MQTT and the history ends only C degrees "
         "inside its limit (default 0.25; 0 ends it as the window does)",
         [](Options& o, const std::string& v) {
             return Amount("hysteresis", v, kMostHysteresis, kLimitDecimals, "degrees Celsius",
                           o.hysteresis);
         }},
        {"notify-after", "S",
         "a notice only for a state that held for S seconds (default 10; 0 at once)",
         [](Options& o, const std::string& v) {
             double seconds = 0;
             std::string error = Amount("notify-after", v, kMostNotifyAfter, 3, "seconds", seconds);
             o.notifyAfterMs = int(std::lround(seconds * 1000));
             return error;
         }},
        {"help", nullptr, "print this help and exit",
         [](Options& o, const std::string&) {
             o.help = true;
             return std::string();
         }},
        {"version", nullptr, "print the version and exit",
         [](Options& o, const std::string&) {
             o.version = true;
             return std::string();
         }},
    };
    return table;
}

// The keys of the settings file that are options of the same name, with the same checks.
constexpr std::string_view kSettingOptions[] = {"upper", "lower", "hysteresis"};

std::optional<bool> YesNo(const std::string& text) {
    if (text == "yes" || text == "on" || text == "true" || text == "1") {
        return true;
    }
    if (text == "no" || text == "off" || text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

std::string ApplySetting(Options& o, const app::SettingLine& s) {
    if (s.key == "record-file") {
        o.recordFile = s.value;
        return {};
    }
    if (s.key == "notify") {
        const std::optional<bool> on = YesNo(s.value);
        o.notify = on.value_or(o.notify);
        return on ? std::string() : "notify takes yes or no, not \"" + s.value + "\"";
    }
    if (s.key == "record") {
        const std::string error =
            s.value.empty() ? std::string() : os::CheckRecordPath(s.value, app::kRecordHeader);
        o.record = error.empty() ? s.value : std::string();
        return error.empty() ? error : "record " + s.value + ": " + error + "; not recording";
    }
    if (std::find(std::begin(kSettingOptions), std::end(kSettingOptions), s.key) ==
        std::end(kSettingOptions)) {
        return "unknown key \"" + s.key + "\"";
    }
    for (const OptionRow& row : OptionTable()) {
        if (s.key == row.name) {
            return row.store(o, s.value);
        }
    }
    return {};
}

// The settings file beside "ComRs", under the command line: a key the command line gave is
// passed over. A bad line is said and passed over; the file never stops the program.
void ApplySettingsFile(Options& o) {
    if (o.help || o.version || o.listPorts || !o.plot.empty() || !o.historyFile.empty()) {
        return;
    }
    const app::UserSettingsFile file(app::SettingsFolder(o.settingsDir) / app::kUserSettingsName);
    std::string error;
    const app::ParsedSettings parsed = app::ParseUserSettings(file.read(error));
    const std::string name = file.path().string() + ": ";
    if (!error.empty()) {
        o.settingsProblems.push_back(error);
    }
    for (const std::string& problem : parsed.problems) {
        o.settingsProblems.push_back(name + problem);
    }
    const core::Limits before = o.limits;
    for (const app::SettingLine& s : parsed.settings) {
        const bool given = o.commandLine.count(s.key) > 0 ||
                           (s.key == "record-file" && o.commandLine.count("record") > 0);
        if (std::string problem = given ? std::string() : ApplySetting(o, s); !problem.empty()) {
            o.settingsProblems.push_back(name + "line " + std::to_string(s.line) + ": " + problem);
        }
    }
    if (o.limits.lower >= o.limits.upper) {
        o.settingsProblems.push_back(name + "the lower limit " +
                                     core::ShortestText(o.limits.lower) +
                                     " is not below the upper limit " +
                                     core::ShortestText(o.limits.upper) + "; both are not used");
        o.limits = before;
    }
}

// The window system's own options, handed on to it untouched.
constexpr std::string_view kToolkitWithValue[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
    "-display",         "-geometry",           "-style",         "-stylesheet"};
constexpr std::string_view kToolkitSwitches[] = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                                 "-sync"};

template <std::size_t N> bool OneOf(std::string_view word, const std::string_view (&list)[N]) {
    for (const std::string_view w : list) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

} // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments, const os::Getenv& getenv) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "-h") {
            o.help = true;
            continue;
        }
        if (OneOf(word, kToolkitSwitches)) {
            o.toolkitArguments.push_back(word);
            continue;
        }
        if (OneOf(word, kToolkitWithValue)) {
            if (i + 1 == arguments.size()) {
                parsed.error = word + " needs a value";
                return parsed;
            }
            o.toolkitArguments.push_back(word);
            o.toolkitArguments.push_back(arguments[++i]);
            continue;
        }
        if (word.rfind("--", 0) != 0 || word.size() == 2) {
            parsed.error = "unexpected argument \"" + word + "\"";
            return parsed;
        }
        const std::size_t equals = word.find('=');
        const std::string name =
            word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRow* row = nullptr;
        for (const OptionRow& s : OptionTable()) {
            if (name == s.name) {
                row = &s;
            }
        }
        if (row == nullptr) {
            parsed.error = "unknown option --" + name;
            return parsed;
        }
        std::string value;
        if (row->valueName == nullptr) {
            if (equals != std::string::npos) {
                parsed.error = "--" + name + " takes no value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < arguments.size() &&
                   !(OptionalValue(*row) && arguments[i + 1].rfind('-', 0) == 0)) {
            value = arguments[++i];
        } else if (!OptionalValue(*row)) {
            parsed.error = "--" + name + " needs a value (" + row->valueName + ")";
            return parsed;
        }
        if (std::string error = row->store(o, value); !error.empty()) {
            parsed.error = std::move(error);
            return parsed;
        }
        o.commandLine.insert(name);
    }
    // The settings file lies in the settings folder, the system's default one included.
    if (o.settingsDir.empty()) {
        o.settingsDir = os::DefaultSettingsFolder(getenv);
    }
    ApplySettingsFile(o);
    // What can still be wrong is what the options mean together, which --help does not explain.
    parsed.showUsageHint = false;
    parsed.error = ResolveOptions(o, getenv);
    return parsed;
}

namespace {

// The password of "scheme://user:password@host...", where the URL's parser finds it.
void HideUrlPassword(char* url) {
    const outputs::UrlParts parts = outputs::SplitBrokerUrl(url);
    if (parts.hasPassword) {
        std::fill(url + parts.passwordStart, url + parts.passwordEnd, '*');
    }
}

} // namespace

void HidePasswords(int argc, char* argv[]) {
    constexpr std::string_view kJoined = "--mqtt=";
    constexpr std::string_view kJoinedWall = "--wall=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if ((word == "--mqtt" || word == "--wall") && i + 1 < argc) {
            HideUrlPassword(argv[++i]);
        } else if (word.rfind(kJoined, 0) == 0) {
            HideUrlPassword(argv[i] + kJoined.size());
        } else if (word.rfind(kJoinedWall, 0) == 0) {
            HideUrlPassword(argv[i] + kJoinedWall.size());
        }
    }
}

std::string Usage() {
    std::string text =
        "Usage: thermavik [options]\n"
        "Temperature monitor for the acquisition board on a serial port (57600 8N1).\n"
        "The COM port chosen in the window is kept in the file ComRs in the working folder\n"
        "(on Windows in %APPDATA%\\Thermavik), or in the folder given with --settings-dir.\n"
        "What the window's context menu sets is kept beside it in thermavik.ini, under the\n"
        "options given here; every line said on stderr is kept there in thermavik.log too.\n"
        "COMn opens the device in the environment variable THERMAVIK_COMn when it is set,\n"
        "otherwise the one given in ~/.config/thermavik/ports.conf (\"COM3 = DEVICE\"; the\n"
        "port list's context menu writes it), otherwise /dev/ttyS(n-1).\n"
        "\n"
        "Options:\n";
    for (const OptionRow& s : OptionTable()) {
        std::string left = std::string("  --") + s.name;
        if (s.valueName != nullptr) {
            left += std::string(" ") + s.valueName;
        }
        constexpr std::size_t kColumn = 28;
        left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ')
                                      : "\n" + std::string(kColumn, ' ');
        text += left + s.help + "\n";
    }
    text += "\nWithout a display, run it with QT_QPA_PLATFORM=offscreen.\n";
    return text;
}

const char* Version() {
    return THERMAVIK_VERSION;
}

int DrainEveryMs(const Options& options) {
    return DrainEveryMs(options, !options.record.empty());
}

int DrainEveryMs(const Options& options, bool recording) {
    int drain =
        options.drainEveryMs.value_or(options.headless ? kHeadlessDrainMs : kFrameIntervalMs);
    for (const int cadence : {recording ? options.recordEveryMs : 0,
                              options.stateFile.empty() ? 0 : options.stateEveryMs}) {
        if (drain > 0 && cadence > 0) {
            drain = std::min(drain, cadence);
        }
    }
    return drain;
}

} // namespace thermavik::program
