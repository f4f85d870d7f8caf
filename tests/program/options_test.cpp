#include "program/options.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <map>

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
    EXPECT_EQ(ParseOptions({}).options.stateEveryMs, 0); // after every event
    EXPECT_TRUE(p.options.reportShown);
    EXPECT_EQ(p.options.makerUrl, "https://x.example/");
    EXPECT_FALSE(p.options.makerEmail.has_value());
    EXPECT_EQ(p.options.toolkitArguments, (std::vector<std::string>{"-platform", "offscreen"}));
    EXPECT_EQ(p.options.settingsDir, "");
    EXPECT_EQ(
        ParseOptions({"--settings-dir", "/home/u/.local/share/thermavik"}).options.settingsDir,
        "/home/u/.local/share/thermavik");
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
        {{"--help=yes"}, "--help takes no value"},
        {{"COM3"}, "unexpected argument \"COM3\""},
        {{"-platform"}, "-platform needs a value"},
        {{"--settings-dir="}, "--settings-dir takes a folder, not an empty text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseOptions(c.arguments).error, c.error) << c.arguments.front();
    }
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
                          {"HOME", "/home/u"}};
    const ParsedOptions p = Parse({"--mqtt", "mqtt://u@broker/lab"}, env);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.maker.webAddress, "https://env.example") << "without its slash";
    EXPECT_EQ(p.options.maker.supportEmail, "help@env.example");
    EXPECT_EQ(p.options.portVariables, (std::map<int, std::string>{{3, "/dev/ttyUSB0"}}))
        << "an empty variable is unset";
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
    EXPECT_EQ(Parse({}, {}).options.maker.webAddress, ui::MakerSettings().webAddress);
    EXPECT_FALSE(Parse({}, {}).options.broker.has_value());
}

TEST(Options, ThePasswordFileComesBeforeTheEnvironment) {
    testing::TempDir dir;
    testing::WriteBytes(dir.path() / "pw", "from-file\r\nsecond line\n");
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
        {{"--mqtt", "mqtt://lab@broker/a:b@c"}, {"--mqtt", "mqtt://lab@broker/a:b@c"}},
        {{"--record", "mqtt://a:b@c"}, {"--record", "mqtt://a:b@c"}},
        {{"--mqtt"}, {"--mqtt"}},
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
         "--mqtt-ca " + missing + ": cannot be read"},
        {{"--mqtt", "mqtt://u@broker", "--mqtt-password-file", missing},
         "--mqtt-password-file " + missing + ": cannot be read"},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = Parse(c.arguments, {});
        EXPECT_EQ(p.error, c.error) << c.arguments.front();
        EXPECT_FALSE(p.showUsageHint) << c.arguments.front();
    }
    EXPECT_TRUE(Parse({"--frobnicate"}, {}).showUsageHint);
    EXPECT_FALSE(Parse({"--mqtt", "http://broker"}, {}).error.empty());
}

} // namespace
} // namespace thermavik::program
