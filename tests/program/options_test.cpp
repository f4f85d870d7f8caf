#include "program/options.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace thermavik::program
