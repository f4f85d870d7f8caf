// The files the options name (the broker's password and certificate authority, a record to
// draw or show) and the password the service manager hands over.

#include "options/options.h"
#include "os/mqtt_tls.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thermavik::program {
namespace {

using Environment = std::map<std::string, std::string>;

ParsedOptions Parse(const std::vector<std::string>& arguments, const Environment& env = {}) {
    return ParseOptions(arguments, [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

void WritePrivate(const std::filesystem::path& path, const std::string& bytes) {
    testing::WriteBytes(path, bytes);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
}

#ifndef _WIN32
// Each is refused with its reason at once: none is waited on, none read without end.
TEST(OptionFiles, AFileThatBlocksNeverEndsOrOthersMayWriteIsRefusedAtOnce) {
    testing::TempDir dir;
    const auto at = [&dir](const char* name) { return (dir.path() / name).string(); };
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    std::filesystem::create_directory(at("folder"));
    WritePrivate(at("long"), std::string(5000, 'p'));
    WritePrivate(at("empty"), "");
    WritePrivate(at("big.pem"), std::string((4 << 20) + 1, '-'));
    WritePrivate(at("shared"), "secret\n");
    ASSERT_EQ(::chmod(at("shared").c_str(), 0666), 0);
    WritePrivate(at("nobody"), "secret\n");
    const bool chowned = ::chown(at("nobody").c_str(), 65534, 65534) == 0;
    const std::vector<std::string> password{"--mqtt", "mqtt://u@127.0.0.1", "--mqtt-password-file"};
    const std::vector<std::string> ca{"--mqtt", "mqtts://127.0.0.1", "--mqtt-ca"};
    const auto with = [](std::vector<std::string> head, const std::string& last) {
        head.push_back(last);
        return head;
    };
    const std::string pipe = ": cannot be read: not a regular file";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {with(password, at("pipe")), "--mqtt-password-file " + at("pipe") + pipe},
        {with(password, at("zero")), "--mqtt-password-file " + at("zero") + pipe},
        {with(password, at("folder")), "--mqtt-password-file " + at("folder") + pipe},
        {with(password, at("long")), "--mqtt-password-file " + at("long") +
                                         ": cannot be read: larger than 4 KiB, more than a "
                                         "password line"},
        {with(password, at("empty")),
         "--mqtt-password-file " + at("empty") + ": cannot be read: it is empty"},
        {with(password, at("shared")), "--mqtt-password-file " + at("shared") +
                                           ": cannot be read: others may write it (mode "
                                           "0666; chmod go-w it)"},
        {with(password, at("nobody")),
         chowned ? "--mqtt-password-file " + at("nobody") +
                       ": cannot be read: owned by another user (uid 65534), not by uid " +
                       std::to_string(::geteuid()) + " or root"
                 : ""},
        {with(ca, at("pipe")), "--mqtt-ca " + at("pipe") + pipe},
        {with(ca, at("zero")), "--mqtt-ca " + at("zero") + pipe},
        {with(ca, at("big.pem")), "--mqtt-ca " + at("big.pem") +
                                      ": cannot be read: larger than 4 MiB, more than a "
                                      "certificate bundle"},
        {{"--plot", at("pipe"), "--out", "w.png"}, "--plot " + at("pipe") + pipe},
        {{"--plot", "/dev/zero", "--out", "w.png"}, "--plot /dev/zero" + pipe},
        {{"--history", at("pipe")}, "--history " + at("pipe") + pipe},
    };
    for (const auto& c : cases) {
        if (c.error.empty()) {
            continue; // only root gives a file away
        }
        const ParsedOptions p = Parse(c.arguments);
        EXPECT_EQ(p.error, c.error) << c.arguments.back();
        EXPECT_FALSE(p.showUsageHint) << c.arguments.back();
    }
}
#endif

// systemd's LoadCredential=mqtt-password:FILE puts the file in $CREDENTIALS_DIRECTORY; it is
// the last place a password is looked for.
TEST(OptionFiles, TheServiceManagersCredentialIsThePasswordWhenNoOtherIsGiven) {
    testing::TempDir dir;
    const std::string folder = dir.path().string();
    WritePrivate(dir.path() / "mqtt-password", "from-credential\n");
    const Environment credential{{"CREDENTIALS_DIRECTORY", folder}};
    EXPECT_EQ(Parse({"--mqtt", "mqtt://u@127.0.0.1"}, credential).options.broker->password,
              "from-credential");
    EXPECT_EQ(Parse({"--mqtt", "mqtt://u@127.0.0.1"},
                    {{"CREDENTIALS_DIRECTORY", folder}, {"THERMAVIK_MQTT_PASSWORD", "env"}})
                  .options.broker->password,
              "env");
    EXPECT_EQ(Parse({"--mqtt", "mqtt://u:url@127.0.0.1"}, credential).options.broker->password,
              "url");
    const ParsedOptions other =
        Parse({"--mqtt", "mqtt://u@127.0.0.1"}, {{"CREDENTIALS_DIRECTORY", folder + "/none"}});
    EXPECT_EQ(other.error, "");
    EXPECT_FALSE(other.options.broker->password.has_value()) << "a unit without this credential";
}

TEST(OptionFiles, APasswordInClearTextOffThisMachineIsWarnedAboutOnce) {
    const struct {
        std::string url;
        bool warned;
    } cases[] = {
        {"mqtt://u:pw@broker.lab.example/lab", true},
        {"mqtt://u:pw@192.168.1.10", true},
        {"mqtt://u:pw@127.0.0.1", false},
        {"mqtt://u:pw@127.1.2.3:1884", false},
        {"mqtt://u:pw@LocalHost", false},
        {"mqtt://u:pw@[::1]", false},
        {"mqtt://u:pw@127.example.org", true},
        {"mqtts://u:pw@broker.lab.example", false},
        {"mqtt://u@broker.lab.example", false},
    };
    for (const auto& c : cases) {
        if (c.url.starts_with("mqtts:") && !os::MqttTlsAvailable()) {
            continue; // refused for want of TLS, which another test shows
        }
        ::testing::internal::CaptureStderr();
        const ParsedOptions p = Parse({"--mqtt", c.url});
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(p.error, "") << c.url;
        const std::string host = p.options.broker->host;
        EXPECT_EQ(said, c.warned ? "thermavik: the broker's password goes in clear text to " +
                                       host + " (mqtt://); mqtts:// keeps it from the network\n"
                                 : "")
            << c.url;
    }
}

// What the window's menu kept in thermavik.ini applies where the command line says nothing.
TEST(OptionFiles, TheSettingsFileGivesWhatTheCommandLineDoesNot) {
    testing::TempDir dir;
    const std::string folder = dir.path().string();
    const auto record = (dir.path() / "kept.csv").string();
    testing::WriteBytes(dir.path() / "thermavik.ini",
                        "upper = 25.5\nlower = 5\nhysteresis = 0.5\nnotify = yes\nrecord = " +
                            record + "\nrecord-file = " + record + "\n");
    const struct Case {
        const char* name;
        std::vector<std::string> arguments;
        double upper, lower, hysteresis;
        bool notify;
        std::string record;
    } cases[] = {
        {"the file alone", {}, 25.5, 5, 0.5, true, record},
        {"the command line first",
         {"--upper", "40", "--lower=1", "--hysteresis", "1", "--record", folder + "/cli.csv"},
         40,
         1,
         1,
         true,
         folder + "/cli.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--settings-dir", folder};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ParsedOptions parsed = Parse(arguments);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.limits.upper, c.upper);
        EXPECT_EQ(parsed.options.limits.lower, c.lower);
        EXPECT_EQ(parsed.options.hysteresis, c.hysteresis);
        EXPECT_EQ(parsed.options.notify, c.notify);
        EXPECT_EQ(parsed.options.record, c.record);
        EXPECT_TRUE(parsed.options.settingsProblems.empty());
    }
}

TEST(OptionFiles, ABadSettingIsSaidAndLeavesTheDefault) {
    testing::TempDir dir;
    const auto ini = dir.path() / "thermavik.ini";
    testing::WriteBytes(ini, "upper = hot\nnotify = maybe\ncolour = red\nlower = 40\n");
    const ParsedOptions parsed = Parse({"--settings-dir", dir.path().string()});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.limits.upper, 30);
    EXPECT_EQ(parsed.options.limits.lower, 18);
    EXPECT_FALSE(parsed.options.notify);
    const std::string name = ini.string() + ": ";
    EXPECT_EQ(parsed.options.settingsProblems,
              (std::vector<std::string>{
                  name + "line 1: --upper takes a temperature in degrees Celsius from -255 to "
                         "255 with at most four decimals, not \"hot\"",
                  name + "line 2: notify takes yes or no, not \"maybe\"",
                  name + "line 3: unknown key \"colour\"",
                  name + "the lower limit 40 is not below the upper limit 30; both are not used"}));
}

TEST(OptionFiles, WithoutASettingsFileNothingChanges) {
    testing::TempDir dir;
    const ParsedOptions parsed = Parse({"--settings-dir", dir.path().string()});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.limits.upper, 30);
    EXPECT_EQ(parsed.options.limits.lower, 18);
    EXPECT_EQ(parsed.options.hysteresis, 0.25);
    EXPECT_FALSE(parsed.options.notify);
    EXPECT_EQ(parsed.options.record, "");
    EXPECT_TRUE(parsed.options.settingsProblems.empty());
}

} // namespace
} // namespace thermavik::program
