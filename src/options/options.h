#pragma once

#include "core/main_window.h"
#include "core/monitor.h"
#include "os/environment.h"
#include "os/service_notify.h"
#include "outputs/mqtt_messages.h"
#include "outputs/mqtt_url.h"
#include "serial/board_list.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace thermavik::program {

// What the command line and the environment ask of the monitor. Both are read here and
// nowhere else, before the window system starts, so --help, --version and a bad option need
// no display.
struct Options {
    std::string stateFile;
    int stateEveryMs = 0; // 0: the state file is written after every event
    // The port is read every so many milliseconds; 0: at every arrival; unset: the window's
    // frame interval with the window, kHeadlessDrainMs without.
    std::optional<int> drainEveryMs;
    int dismissBoxesAfterMs = 0; // 0: the boxes wait for the user
    std::string screenshot;
    int quitAfterMs = 0; // 0: runs until the window is closed
    std::optional<std::string> makerUrl;
    std::optional<std::string> makerEmail;
    bool reportShown = false;
    // Outputs beyond the window.
    std::string record;       // --record FILE: the CSV record
    int recordEveryMs = 1000; // 0: every accepted frame
    bool headless = false;    // no window, no display
    int comPort = 0;          // --com N: COMn for this run, "ComRs" untouched; 0: from "ComRs"
    std::string mqttUrl;      // mqtt://[user[:password]@]host[:port][/prefix], or mqtts://
    std::string mqttCa;       // the certificate authority for mqtts://
    std::string mqttPasswordFile;
    std::optional<std::string> mqttDiscoveryPrefix; // --mqtt-discovery-prefix P
    bool mqttNoDiscovery = false;                   // --no-mqtt-discovery
    std::string settingsDir;                        // empty: "ComRs" in the working folder
    // --wall URL: the tiles of every board that publishes under the broker's prefix, instead
    // of the monitor; --names FILE names the boards ("ID = Bench 3").
    std::string wallUrl;
    bool wall = false; // --wall, with a URL or, with --boards, without one
    std::string namesFile;
    // The history of the readings: --history opens its window at the start; --history FILE
    // opens it on a record instead of running the monitor; --plot FILE draws a record into
    // --out without a display; --from and --to (ms since the epoch, UTC) narrow both.
    bool history = false;
    std::string historyFile;
    std::string plot;
    std::string plotOut;
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    bool listPorts = false; // print the serial devices and the COM mapping, and exit
    bool reconnect = false; // open a port once its missing or vanished device is there
    core::Limits limits;    // --upper C, --lower C
    bool notify = false;    // desktop notices of alarms and link faults
    // How far a reading must come back inside a limit before an alarm of the outputs (notices,
    // messages, record, history) ends, in degrees Celsius; --hysteresis C.
    double hysteresis = 0.25;
    int notifyAfterMs = 10'000; // how long a state holds before its notice; --notify-after S
    // The record file last chosen in the window's menu, offered again there.
    std::string recordFile;
    bool help = false;
    bool version = false;
    // What the window system takes for itself (-platform offscreen, -display :1), in order.
    std::vector<std::string> toolkitArguments;
    // --boards PORTS: the ports of a monitor of many boards, nullopt for the one board.
    std::optional<serial::BoardList> boards;

    // Worked out from the above and the environment once the command line is read.
    // The maker's addresses: the options, else THERMAVIK_MAKER_URL and THERMAVIK_MAKER_EMAIL,
    // else the defaults; the web address without a trailing slash.
    core::MakerSettings maker;
    // The broker of --mqtt, with its password from the URL, the password file or
    // THERMAVIK_MQTT_PASSWORD.
    std::optional<outputs::BrokerAddress> broker;
    // The broker of --wall, with its password found as for --mqtt.
    std::optional<outputs::BrokerAddress> wallBroker;
    // Home Assistant's discovery for the broker: its prefix (homeassistant by default) and the
    // maker's web address as the support address; nullopt with --no-mqtt-discovery.
    std::optional<outputs::Discovery> discovery;
    // The devices the variables THERMAVIK_COMn name, by n.
    std::map<int, std::string> portVariables;
    // The folder of the serial devices' stable names, where --boards all and the port list
    // look: THERMAVIK_SERIAL_BY_ID when it is set. Not used on Windows.
    std::filesystem::path serialById = "/dev/serial/by-id";
    // The per-user ports file; empty where the environment names no folder for it.
    std::filesystem::path portsFile;
    // Whether the window has somewhere to go: a display or the toolkit's platform is named.
    bool displayNamed = false;
    // The service manager that started the monitor, to be told how it is doing.
    os::ServiceManager serviceManager;
    // The options the command line gave (by name), which the settings file does not override.
    std::set<std::string> commandLine;
    // What was wrong in the settings file (thermavik.ini), each a line to report; the keys in
    // question keep their defaults.
    std::vector<std::string> settingsProblems;
};

// The window shows the newest state at most this often; with the window the port is read as
// often unless told otherwise.
inline constexpr int kFrameIntervalMs = 50;
// Without the window the port is read this often unless told otherwise.
inline constexpr int kHeadlessDrainMs = 250;

// The drain's interval: --drain-every, or kFrameIntervalMs with the window and kHeadlessDrainMs
// without; an output that asks for a finer cadence (--record-every, --state-every) shortens it
// to that.
int DrainEveryMs(const Options& options);
// The same with a record running or not, whether --record or the window's menu started it.
int DrainEveryMs(const Options& options, bool recording);

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was understood
    // Whether the error is one of the command line's form, which --help explains.
    bool showUsageHint = true;
};

// Reads the arguments after the program name ("--name value" or "--name=value") and the
// variables of `getenv` (by default none).
ParsedOptions ParseOptions(const std::vector<std::string>& arguments,
                           const os::Getenv& getenv = {});

// Overwrites with '*' the password of each --mqtt URL in the process's own argument memory,
// which every local user can read (ps, /proc/PID/cmdline). Called once the arguments are
// copied for ParseOptions, which keeps the password.
void HidePasswords(int argc, char* argv[]);

// The text --help prints.
std::string Usage();

// The project's version, as --version prints it.
const char* Version();

} // namespace thermavik::program
