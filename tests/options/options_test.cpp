#include "options/options.h"

#include "os/mqtt_tls.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace thermavik::program {
namespace {

TEST(Options, ReadsValuesInBothFormsAndHandsTheToolkitItsOwn) {
    const ParsedOptions p =
        ParseOptions({"--state-file", "s.json", "--quit-after=1500", "-platform", "offscreen",
                      "--report-shown", "--maker-url", "https://x.example/", "--state-every=250"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.stateFile, "s.json");
    EXPECT_EQ(p.options.quitAfterMs, 1500);
    EXPECT_EQ(p.options.stateEveryMs, 250);
    EXPECT_EQ(ParseOptions({}).options.stateEveryMs, 0);             // after every event
    EXPECT_FALSE(ParseOptions({}).options.drainEveryMs.has_value()); // the front end's own
    EXPECT_EQ(ParseOptions({"--drain-every", "0"}).options.drainEveryMs, 0);
    EXPECT_TRUE(p.options.reportShown);
    EXPECT_EQ(p.options.makerUrl, "https://x.example/");
    EXPECT_FALSE(p.options.makerEmail.has_value());
    EXPECT_EQ(p.options.toolkitArguments, (std::vector<std::string>{"-platform", "offscreen"}));
    EXPECT_EQ(p.options.settingsDir, "");
    EXPECT_EQ(
        ParseOptions({"--settings-dir", "/home/u/.local/share/thermavik"}).options.settingsDir,
        "/home/u/.local/share/thermavik");
}

TEST(Options, AnOutputOfAFinerCadenceShortensTheDrain) {
    const struct {
        std::vector<std::string> arguments;
        int drainMs;
    } cases[] = {
        {{}, 50},
        {{"--headless"}, 250},
        {{"--headless", "--record", "r.csv", "--record-every", "100"}, 100},
        {{"--headless", "--record", "r.csv", "--record-every", "0"}, 250},
        {{"--headless", "--record", "r.csv", "--record-every", "1000"}, 250},
        {{"--headless", "--record-every", "100"}, 250}, // no record, nothing asked
        {{"--record", "r.csv", "--record-every", "20"}, 20},
        {{"--headless", "--state-file", "s.json", "--state-every", "100"}, 100},
        {{"--headless", "--drain-every", "0", "--record", "r.csv", "--record-every", "100"}, 0},
        {{"--drain-every", "500", "--record", "r.csv", "--record-every", "300"}, 300},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        const ParsedOptions p = ParseOptions(arguments);
        ASSERT_TRUE(p.error.empty()) << p.error;
        EXPECT_EQ(DrainEveryMs(p.options), c.drainMs) << ::testing::PrintToString(c.arguments);
    }
}

TEST(Options, RefusesWhatItDoesNotUnderstandWithOneMessage) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--quit-after", "0"},
         "--quit-after takes a whole number of milliseconds above 0, not \"0\""},
        {{"--quit-after", "soon"},
         "--quit-after takes a whole number of milliseconds above 0, not \"soon\""},
        {{"--dismiss-boxes-after=-5"},
         "--dismiss-boxes-after takes a whole number of milliseconds, not \"-5\""},
        {{"--state-file"}, "--state-file needs a value (PATH)"},
        {{"--state-every", "0"},
         "--state-every takes a whole number of milliseconds above 0, not \"0\""},
        {{"--drain-every", "-1"}, "--drain-every takes a whole number of milliseconds, not \"-1\""},
        {{"--help=yes"}, "--help takes no value"},
        {{"COM3"}, "unexpected argument \"COM3\""},
        {{"-platform"}, "-platform needs a value"},
        {{"--settings-dir="}, "--settings-dir takes a folder, not an empty text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << c.arguments.front();
    }
}

TEST(Options, ManyBoardsRunWithoutAWindowAndKeepAFileForEach) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--headless", "--boards", "1,3,5-8", "--record", "/tmp/{board}.csv", "--state-file",
          "/tmp/{board}.json"},
         ""},
        {{"--headless", "--boards", "3", "--record", "/tmp/one.csv"}, ""},
        {{"--headless", "--boards", "0"},
         "--boards: \"0\" is neither a COM number from 1 to 255, a range of them (5-8) nor a "
         "device path"},
        {{"--boards", "1,2"}, "--boards needs --headless (or --wall without a URL)"},
        {{"--boards", "1,2", "--wall", "mqtt://b"},
         "--boards needs --headless (or --wall without a URL)"},
        {{"--wall", "--boards", "1,2", "--record", "/tmp/{board}.csv", "--mqtt", "mqtt://b"}, ""},
        {{"--boards", "all", "--wall", "--state-file", "/tmp/wall.json"}, ""},
        {{"--boards", "1,2", "--wall", "--state-file", "/tmp/{board}.json"}, ""},
        {{"--boards", "1,2", "--wall", "--record", "/tmp/r.csv"},
         "--record /tmp/r.csv: several boards need {board} in the file name"},
        {{"--headless", "--boards", "1,2", "--wall"},
         "--wall is a window of its own: it goes without --headless, --history and --plot"},
        {{"--wall"},
         "--wall needs a broker URL, or --boards for the wall of this process's boards"},
        {{"--headless", "--boards", "1,2", "--com", "3"},
         "--boards and --com go against each other"},
        {{"--headless", "--boards", "1,2", "--record", "/tmp/r.csv"},
         "--record /tmp/r.csv: several boards need {board} in the file name"},
        {{"--headless", "--boards", "all", "--state-file", "/tmp/s.json"},
         "--state-file /tmp/s.json: several boards need {board} in the file name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << c.arguments.back();
    }
    const Options o = ParseOptions({"--headless", "--boards", "2,/dev/ttyUSB0"}).options;
    ASSERT_TRUE(o.boards.has_value());
    EXPECT_EQ(o.boards->ports.size(), 2u);
    EXPECT_FALSE(ParseOptions({"--headless"}).options.boards.has_value());
    const Options wall = ParseOptions({"--wall", "--boards", "1,2"}).options;
    EXPECT_TRUE(wall.wall);
    EXPECT_EQ(wall.wallUrl, "");
    EXPECT_FALSE(wall.wallBroker.has_value());
}

TEST(Options, TheLimitsAreTemperaturesWithTheLowerOneBelowTheUpperOne) {
    const Options defaults = ParseOptions({}).options;
    EXPECT_EQ(defaults.limits.upper, 30);
    EXPECT_EQ(defaults.limits.lower, 18);
    const ParsedOptions given = ParseOptions({"--upper", "25.5", "--lower=-5"});
    ASSERT_EQ(given.error, "");
    EXPECT_EQ(given.options.limits.upper, 25.5);
    EXPECT_EQ(given.options.limits.lower, -5);
    EXPECT_EQ(ParseOptions({"--upper", "17.0625"}).options.limits.upper, 17.0625);

    const std::string form = " takes a temperature in degrees Celsius from -255 to 255 with at "
                             "most four decimals, not ";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
        bool usageHint;
    } cases[] = {
        {{"--upper", "warm"}, "--upper" + form + "\"warm\"", true},
        {{"--upper", "25,5"}, "--upper" + form + "\"25,5\"", true},
        {{"--upper", "1e2"}, "--upper" + form + "\"1e2\"", true},
        {{"--lower", "18.12345"}, "--lower" + form + "\"18.12345\"", true},
        {{"--lower", "-300"}, "--lower" + form + "\"-300\"", true},
        {{"--upper", "nan"}, "--upper" + form + "\"nan\"", true},
        {{"--upper", "inf"}, "--upper" + form + "\"inf\"", true},
        {{"--upper", ""}, "--upper" + form + "\"\"", true},
        {{"--lower", "25", "--upper", "25"},
         "the lower limit 25 is not below the upper limit 25 (--lower, --upper)",
         false},
        {{"--upper", "15"},
         "the lower limit 18 is not below the upper limit 15 (--lower, --upper)",
         false},
        {{"--lower", "30.5"},
         "the lower limit 30.5 is not below the upper limit 30 (--lower, --upper)",
         false},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = ParseOptions(c.arguments);
        EXPECT_EQ(p.error, c.error) << c.arguments.back();
        EXPECT_EQ(p.showUsageHint, c.usageHint) << c.arguments.back();
    }
}

TEST(Options, TheHysteresisAndTheTimeBeforeANoticeAreAmountsInTheirRange) {
    const Options defaults = ParseOptions({}).options;
    EXPECT_EQ(defaults.hysteresis, 0.25);
    EXPECT_EQ(defaults.notifyAfterMs, 10000);
    const ParsedOptions given = ParseOptions({"--hysteresis", "0.5", "--notify-after=2.5"});
    ASSERT_EQ(given.error, "");
    EXPECT_EQ(given.options.hysteresis, 0.5);
    EXPECT_EQ(given.options.notifyAfterMs, 2500);
    EXPECT_EQ(ParseOptions({"--hysteresis", "0", "--notify-after", "0"}).error, "");

    const std::string degrees = " takes degrees Celsius from 0 to 6 with at most 4 decimals, not ";
    const std::string seconds = " takes seconds from 0 to 3600 with at most 3 decimals, not ";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--hysteresis", "-0.25"}, "--hysteresis" + degrees + "\"-0.25\""},
        {{"--hysteresis", "7"}, "--hysteresis" + degrees + "\"7\""},
        {{"--hysteresis", "0.12345"}, "--hysteresis" + degrees + "\"0.12345\""},
        {{"--hysteresis", "nan"}, "--hysteresis" + degrees + "\"nan\""},
        {{"--hysteresis", ""}, "--hysteresis" + degrees + "\"\""},
        {{"--notify-after", "10s"}, "--notify-after" + seconds + "\"10s\""},
        {{"--notify-after", "-1"}, "--notify-after" + seconds + "\"-1\""},
        {{"--notify-after", "3601"}, "--notify-after" + seconds + "\"3601\""},
        {{"--notify-after", "inf"}, "--notify-after" + seconds + "\"inf\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << c.arguments.back();
    }
    for (const char* name : {"--hysteresis C", "--notify-after S"}) {
        EXPECT_NE(Usage().find(name), std::string::npos) << name;
    }
}

TEST(Options, NotifyIsASwitchThatGoesWithTheWindowOrWithout) {
    EXPECT_FALSE(ParseOptions({}).options.notify);
    EXPECT_TRUE(ParseOptions({"--notify"}).options.notify);
    EXPECT_EQ(ParseOptions({"--notify", "--headless"}).error, "");
    EXPECT_EQ(ParseOptions({"--notify=yes"}).error, "--notify takes no value");
}

TEST(Options, HelpListsEveryOptionAndVersionIsTheProjects) {
    EXPECT_TRUE(ParseOptions({"-h"}).options.help);
    EXPECT_TRUE(ParseOptions({"--version"}).options.version);
    const std::string usage = Usage();
    for (const char* name : {"--state-file PATH", "--quit-after MS", "--help", "--version"}) {
        EXPECT_NE(usage.find(name), std::string::npos) << name;
    }
    EXPECT_STRNE(Version(), "unknown");
}

TEST(Options, ListPortsAndReconnectAreSwitches) {
    const ParsedOptions p = ParseOptions({"--list-ports", "--reconnect"});
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.options.listPorts);
    EXPECT_TRUE(p.options.reconnect);
    EXPECT_FALSE(ParseOptions({}).options.reconnect) << "without it, a closed port stays closed";
    EXPECT_EQ(ParseOptions({"--reconnect=yes"}).error, "--reconnect takes no value");
    EXPECT_NE(Usage().find("--list-ports"), std::string::npos);
}

using Environment = std::map<std::string, std::string>;

ParsedOptions Parse(const std::vector<std::string>& arguments, const Environment& env) {
    return ParseOptions(arguments, [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(Options, TheEnvironmentFillsWhatTheCommandLineLeavesOpen) {
    const Environment env{{"THERMAVIK_MAKER_URL", "https://env.example/"},
                          {"THERMAVIK_MAKER_EMAIL", "help@env.example"},
                          {"THERMAVIK_COM3", "/dev/ttyUSB0"},
                          {"THERMAVIK_COM4", ""},
                          {"THERMAVIK_MQTT_PASSWORD", "from-env"},
                          {"THERMAVIK_SERIAL_BY_ID", "/run/lab/by-id"},
                          {"HOME", "/home/u"}};
    const ParsedOptions p = Parse({"--mqtt", "mqtt://u@broker/lab"}, env);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.maker.webAddress, "https://env.example") << "without its slash";
    EXPECT_EQ(p.options.maker.supportEmail, "help@env.example");
    EXPECT_EQ(p.options.portVariables, (std::map<int, std::string>{{3, "/dev/ttyUSB0"}}))
        << "an empty variable is unset";
    EXPECT_EQ(p.options.serialById, "/run/lab/by-id");
    EXPECT_EQ(Parse({}, {}).options.serialById, "/dev/serial/by-id");
    ASSERT_TRUE(p.options.broker.has_value());
    EXPECT_EQ(p.options.broker->password, "from-env");
    EXPECT_EQ(p.options.broker->prefix, "lab");
#ifndef _WIN32
    EXPECT_EQ(p.options.portsFile, "/home/u/.config/thermavik/ports.conf");
#endif

    const ParsedOptions given = Parse({"--maker-url", "https://opt.example", "--maker-email",
                                       "a@opt.example", "--mqtt", "mqtt://u:inline@broker"},
                                      env);
    EXPECT_EQ(given.options.maker.webAddress, "https://opt.example") << "the option comes first";
    EXPECT_EQ(given.options.maker.supportEmail, "a@opt.example");
    EXPECT_EQ(given.options.broker->password, "inline");
    EXPECT_EQ(Parse({}, {}).options.maker.webAddress, core::MakerSettings().webAddress);
    EXPECT_FALSE(Parse({}, {}).options.broker.has_value());

    const ParsedOptions wall = Parse({"--wall", "mqtt://u@broker/lab"}, env);
    ASSERT_EQ(wall.error, "");
    ASSERT_TRUE(wall.options.wallBroker.has_value());
    EXPECT_EQ(wall.options.wallBroker->password, "from-env");
    EXPECT_EQ(wall.options.wallBroker->prefix, "lab");
    EXPECT_FALSE(wall.options.broker.has_value()) << "the wall publishes nothing";
}

TEST(Options, AWindowNeedsADisplayOrAPlatformNamed) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        Environment env;
        bool named;
    } cases[] = {
        {"nothing", {}, {{"HOME", "/home/u"}, {"DISPLAY", ""}}, false},
        {"X", {}, {{"DISPLAY", ":0"}}, true},
        {"Wayland", {}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"the toolkit's variable", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"-platform", {"-platform", "offscreen"}, {}, true},
        {"-display", {"-display", ":1"}, {}, true},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = Parse(c.arguments, c.env);
        ASSERT_EQ(p.error, "") << c.name;
#if defined(_WIN32) || defined(__APPLE__)
        EXPECT_TRUE(p.options.displayNamed) << c.name << ": the system's own desktop";
#else
        EXPECT_EQ(p.options.displayNamed, c.named) << c.name;
#endif
    }
}

TEST(Options, TheServiceManagerIsReadFromTheEnvironment) {
    const ParsedOptions p =
        Parse({"--headless"}, {{"NOTIFY_SOCKET", "@manager"}, {"WATCHDOG_USEC", "3000000"}});
#ifndef _WIN32
    EXPECT_EQ(p.options.serviceManager.socket, "@manager");
    EXPECT_EQ(p.options.serviceManager.watchdog, std::chrono::seconds(3));
#endif
    EXPECT_TRUE(Parse({"--headless"}, {}).options.serviceManager.socket.empty());
}

TEST(Options, ThePasswordFileComesBeforeTheEnvironment) {
    testing::TempDir dir;
    testing::WriteBytes(dir.path() / "pw", "from-file\r\nsecond line\n");
    std::filesystem::permissions(dir.path() / "pw", std::filesystem::perms::owner_read);
    const ParsedOptions p =
        Parse({"--mqtt", "mqtt://u@broker", "--mqtt-password-file", (dir.path() / "pw").string()},
              {{"THERMAVIK_MQTT_PASSWORD", "from-env"}});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.broker->password, "from-file");
}

TEST(Options, APasswordInTheBrokerUrlIsOverwrittenInTheArgumentsAndKeptInWhatWasRead) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> hidden;
    } cases[] = {
        {{"--mqtt", "mqtt://lab:s3cret@broker/x"}, {"--mqtt", "mqtt://lab:******@broker/x"}},
        {{"--mqtt=mqtts://u:p%40ss@h:8884"}, {"--mqtt=mqtts://u:******@h:8884"}},
        {{"--mqtt", "mqtt://monitor:4711/Xk9u7Q@127.0.0.1/lab"},
         {"--mqtt", "mqtt://monitor:***********@127.0.0.1/lab"}},
        {{"--mqtt", "mqtt://lab@broker/a:b@c"}, {"--mqtt", "mqtt://lab@broker/a:*@c"}},
        {{"--mqtt", "mqtt://broker:1883/lab"}, {"--mqtt", "mqtt://broker:1883/lab"}},
        {{"--record", "mqtt://a:b@c"}, {"--record", "mqtt://a:b@c"}},
        {{"--mqtt"}, {"--mqtt"}},
        {{"--wall", "mqtt://lab:s3cret@broker/x"}, {"--wall", "mqtt://lab:******@broker/x"}},
        {{"--wall=mqtt://u:pw@h"}, {"--wall=mqtt://u:**@h"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> memory = c.arguments;
        std::vector<char*> argv{const_cast<char*>("thermavik")};
        for (std::string& word : memory) {
            argv.push_back(word.data());
        }
        const std::vector<std::string> read(memory.begin(), memory.end());
        HidePasswords(int(argv.size()), argv.data());
        EXPECT_EQ(memory, c.hidden);
        EXPECT_EQ(read, c.arguments);
    }
    std::string url = "mqtt://lab:s3cret@broker";
    std::vector<char*> argv{const_cast<char*>("thermavik"), const_cast<char*>("--mqtt"),
                            url.data()};
    const std::vector<std::string> read(argv.begin() + 1, argv.end());
    HidePasswords(3, argv.data());
    EXPECT_EQ(ParseOptions(read).options.broker->password, "s3cret");
}

TEST(Options, OptionsThatDoNotGoTogetherAreRefusedWithoutTheUsageHint) {
    testing::TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--headless", "--screenshot", "s.png"},
         "--screenshot and --report-shown need the window, not --headless"},
        {{"--headless", "--report-shown"},
         "--screenshot and --report-shown need the window, not --headless"},
        {{"--mqtt-ca", "ca.pem"}, "--mqtt-ca and --mqtt-password-file go with --mqtt"},
        {{"--mqtt", "mqtt://broker", "--mqtt-ca", missing}, "--mqtt-ca is for mqtts:// only"},
        {{"--mqtt", "mqtts://broker", "--mqtt-ca", missing},
         "--mqtt-ca " + missing + ": cannot be read: No such file or directory"},
        {{"--mqtt", "mqtt://u@broker", "--mqtt-password-file", missing},
         "--mqtt-password-file " + missing + ": cannot be read: No such file or directory"},
        {{"--wall", "mqtt://b", "--mqtt", "mqtt://b"}, "--wall and --mqtt go against each other"},
        {{"--names", "names.txt"}, "--names goes with --wall"},
        {{"--wall", "mqtt://b", "--headless"},
         "--wall is a window of its own: it goes without --headless, --history and --plot"},
        {{"--wall", "mqtt://b", "--names", missing},
         "--names " + missing + ": cannot be read: No such file or directory"},
        {{"--wall", "mqtt://u@b", "--mqtt-password-file", missing},
         "--mqtt-password-file " + missing + ": cannot be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = Parse(c.arguments, {});
        EXPECT_EQ(p.error, c.error) << c.arguments.front();
        EXPECT_FALSE(p.showUsageHint) << c.arguments.front();
    }
    EXPECT_TRUE(Parse({"--frobnicate"}, {}).showUsageHint);
    EXPECT_FALSE(Parse({"--mqtt", "http://broker"}, {}).error.empty());
}

TEST(Options, ARecordThatCannotBeKeptIsRefusedAndOneThatCanIsLeftAsItIs) {
    testing::TempDir dir;
    const auto at = [&dir](const char* name) { return (dir.path() / name).string(); };
    testing::WriteBytes(at("notes.csv"), "my notes\n");
    testing::WriteBytes(at("kept.csv"),
                        "time,temperature,sensor_id,sensor_status,alarm,link,"
                        "port,note\r\n2026-12-23T04:28:43.456Z,,,,none,ok,COM3,\r\n");
    testing::WriteBytes(at("empty.csv"), "");
    std::filesystem::create_directory(at("logs"));
    const struct {
        std::string record;
        std::string error;
    } cases[] = {
        {at("missing/r.csv"), "--record " + at("missing/r.csv") + ": it cannot be made in " +
                                  at("missing") + ": No such file or directory"},
        {at("notes.csv"), "--record " + at("notes.csv") +
                              ": it holds something other than this record (its first line "
                              "differs); it is left as it is"},
        {at("logs"), "--record " + at("logs") + ": it is a folder, not a file"},
        {at("new.csv"), ""},
        {at("kept.csv"), ""},
        {at("empty.csv"), ""},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = Parse({"--record", c.record}, {});
        EXPECT_EQ(p.error, c.error) << c.record;
        EXPECT_FALSE(p.showUsageHint) << c.record;
    }
    EXPECT_FALSE(std::filesystem::exists(at("new.csv"))) << "the record is made at its first row";
    EXPECT_EQ(testing::ReadBytes(at("empty.csv")), "");
    EXPECT_EQ(Parse({"--record", at("notes.csv"), "--help"}, {}).error, "")
        << "only the monitor keeps a record";
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    EXPECT_EQ(Parse({"--record", at("pipe")}, {}).error,
              "--record " + at("pipe") + ": not a regular file");
#endif
}

TEST(Options, DiscoveryGoesUnderHomeassistantOrThePrefixGivenOrNowhere) {
    const ParsedOptions plain = Parse({"--mqtt", "mqtt://broker"}, {});
    ASSERT_EQ(plain.error, "");
    ASSERT_TRUE(plain.options.discovery.has_value());
    EXPECT_EQ(plain.options.discovery->prefix, "homeassistant");
    EXPECT_EQ(plain.options.discovery->supportUrl, core::MakerSettings().webAddress);

    const ParsedOptions given = Parse({"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix",
                                       "ha/disc/", "--maker-url", "https://m.example/"},
                                      {});
    ASSERT_EQ(given.error, "");
    EXPECT_EQ(given.options.discovery->prefix, "ha/disc") << "without its slash";
    EXPECT_EQ(given.options.discovery->supportUrl, "https://m.example");

    const ParsedOptions none = Parse({"--mqtt", "mqtt://broker", "--no-mqtt-discovery"}, {});
    ASSERT_EQ(none.error, "");
    EXPECT_FALSE(none.options.discovery.has_value());
    EXPECT_FALSE(Parse({}, {}).options.discovery.has_value()) << "no broker, no discovery";
    for (const char* name : {"--mqtt-discovery-prefix P", "--no-mqtt-discovery"}) {
        EXPECT_NE(Usage().find(name), std::string::npos) << name;
    }
}

TEST(Options, ATopicPrefixTheBrokerCannotCarryIsRefusedAtTheStart) {
    const std::string tooLong(70000, 'a');
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--mqtt", "mqtt://broker/caf\xE9"},
         "--mqtt: the topic prefix \"caf\xEF\xBF\xBD\" is not UTF-8"},
        {{"--mqtt", "mqtt://broker/lab\tone"},
         "--mqtt: the topic prefix \"lab\\u0009one\" holds a control character"},
        {{"--mqtt", "mqtt://broker/$SYS"},
         "--mqtt: the topic prefix \"$SYS\" begins with $, which brokers keep for their own "
         "topics"},
        {{"--mqtt", "mqtt://broker/" + tooLong},
         "--mqtt: the topic prefix \"" + tooLong.substr(0, 40) +
             "\"... makes topics of 70116 bytes, more than the 65535 MQTT allows"},
        {{"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix", "ha/+"},
         "--mqtt-discovery-prefix: the prefix \"ha/+\" holds the wildcard +"},
        {{"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix", "#"},
         "--mqtt-discovery-prefix: the prefix \"#\" holds the wildcard #"},
        {{"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix", "\xFF"},
         "--mqtt-discovery-prefix: the prefix \"\xEF\xBF\xBD\" is not UTF-8"},
        {{"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix", "/"},
         "--mqtt-discovery-prefix: the prefix \"\" is empty"},
        {{"--mqtt", "mqtt://broker", "--mqtt-discovery-prefix", "ha", "--no-mqtt-discovery"},
         "--mqtt-discovery-prefix and --no-mqtt-discovery go against each other"},
        {{"--no-mqtt-discovery"}, "--mqtt-discovery-prefix and --no-mqtt-discovery go with --mqtt"},
        {{"--mqtt-discovery-prefix=ha"},
         "--mqtt-discovery-prefix and --no-mqtt-discovery go with --mqtt"},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = Parse(c.arguments, {});
        EXPECT_EQ(p.error, c.error) << c.arguments.back().substr(0, 40);
        EXPECT_FALSE(p.options.broker.has_value());
    }
    EXPECT_EQ(Parse({"--mqtt", "mqtt://broker/lab/温度"}, {}).error, "");
}

TEST(Options, MqttsIsRefusedAtStartWhereTheBuildHasNoTls) {
    const ParsedOptions p = Parse({"--mqtt", "mqtts://broker"}, {});
    if (os::MqttTlsAvailable()) {
        ASSERT_EQ(p.error, "");
        EXPECT_TRUE(p.options.broker->tls);
        return;
    }
    EXPECT_EQ(p.error, "mqtts:// cannot be used: TLS is not available in this build; use mqtt://");
    EXPECT_FALSE(p.showUsageHint);
    EXPECT_FALSE(p.options.broker.has_value());
    EXPECT_EQ(Parse({"--mqtt", "mqtt://broker"}, {}).error, "") << "plain MQTT stays";
}

TEST(Options, HistoryOpensTheWindowOrARecordAndTakesNoOptionForItsFile) {
    testing::TempDir dir;
    const std::string record = (dir.path() / "r.csv").string();
    testing::WriteBytes(record,
                        "time,temperature,sensor_id,sensor_status,alarm,link,port,note\r\n");
    const ParsedOptions open = ParseOptions({"--history", "--record", record});
    ASSERT_EQ(open.error, "");
    EXPECT_TRUE(open.options.history);
    EXPECT_EQ(open.options.historyFile, "");
    EXPECT_EQ(open.options.record, record);
    const ParsedOptions file = ParseOptions({"--history", record});
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.options.historyFile, record);
    EXPECT_EQ(ParseOptions({"--history=" + record}).options.historyFile, record);
    EXPECT_FALSE(ParseOptions({}).options.history);
    EXPECT_NE(Usage().find("--history [FILE]"), std::string::npos);
}

TEST(Options, PlotDrawsARecordBetweenTwoTimes) {
    testing::TempDir dir;
    const std::string record = (dir.path() / "r.csv").string();
    testing::WriteBytes(record, "");
    const ParsedOptions p = ParseOptions({"--plot", record, "--out", "week.PNG", "--from",
                                          "2026-01-01T00:00Z", "--to", "2026-01-08Z"});
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.plot, record);
    EXPECT_EQ(p.options.plotOut, "week.PNG");
    EXPECT_EQ(p.options.fromMs, 1'767'225'600'000);
    EXPECT_EQ(p.options.toMs, 1'767'225'600'000 + 7 * 86'400'000LL);
    EXPECT_EQ(ParseOptions({"--plot", record, "--out", "w.svg"}).error, "");
    EXPECT_NE(Usage().find("YYYY-MM-DD[THH:MM[:SS[.mmm]]]"), std::string::npos);

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--plot", record}, "--plot needs --out FILE.png or FILE.svg"},
        {{"--out", "w.png"}, "--out goes with --plot"},
        {{"--plot", record, "--out", "w.jpg"}, "--out takes a .png or .svg file, not \"w.jpg\""},
        {{"--plot", record, "--out", "w.png", "--from", "yesterday"},
         "--from takes a time as YYYY-MM-DD[THH:MM[:SS[.mmm]]] in local time, or with Z for "
         "UTC, not \"yesterday\""},
        {{"--plot", record, "--out", "w.png", "--from", "2026-01-02Z", "--to", "2026-01-01Z"},
         "--from must come before --to"},
        {{"--from", "2026-01-02Z"}, "--from and --to go with --plot or --history FILE"},
        {{"--history", "--from", "2026-01-02Z"},
         "--from and --to go with --plot or --history FILE"},
        {{"--plot", (dir.path() / "none.csv").string(), "--out", "w.png"},
         "--plot " + (dir.path() / "none.csv").string() +
             ": cannot be read: No such file or directory"},
        {{"--history", (dir.path() / "none.csv").string()},
         "--history " + (dir.path() / "none.csv").string() +
             ": cannot be read: No such file or directory"},
        {{"--plot", record, "--out", "w.png", "--history"},
         "--plot and --history go against each other"},
        {{"--history", "--headless"}, "--history needs the window, not --headless"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << c.arguments.back();
    }
}

} // namespace
} // namespace thermavik::program
