// The Windows installer (tools/package-windows) under Wine: a silent install puts the programs
// in Program Files, the shortcut in the Start menu of all users (naming no user's folder) and
// the uninstaller in Add/Remove Programs; the shortcut starts the installed monitor, which
// finds its settings in the user's %APPDATA%\Thermavik, on the simulator; a silent uninstall
// takes it all away again but the user's settings and records.
//
// While the cross build has no thermavik.exe yet, the installer checked is one made here with
// a copy of the simulator standing in for the monitor, and the monitor's own test is skipped.

#include "support/files.h"
#include "support/polling.h"
#include "support/process_output.h"
#include "support/pseudo_terminal.h"
#include "support/shell_link.h"
#include "support/wine_prefix.h"

#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

namespace thermavik::windows {
namespace {

namespace fs = std::filesystem;
using testing::WinePrefix;

const fs::path kBuild = THERMAVIK_WINDOWS_BUILD;
const std::string kInstallFolder = "C:\\Program Files\\Thermavik";
const std::string kMonitor = kInstallFolder + "\\thermavik.exe";
const QString kUninstallKey =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Thermavik";
const char* const kInstalledFiles[] = {"thermavik.exe", "thermavik-board.exe", "README.txt"};
constexpr int kDeadlineMs = 60000;

bool BuildHasMonitor() {
    return fs::is_regular_file(kBuild / "thermavik.exe");
}

// The packages of tools/package-windows for the programs in `programs`, made in `out`.
fs::path Package(const fs::path& programs, const fs::path& out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("bash",
            {THERMAVIK_SOURCE_DIR "/tools/package-windows",
             QString::fromStdString(programs.string()), QString::fromStdString(out.string())});
    EXPECT_TRUE(p.waitForFinished(kDeadlineMs) && p.exitCode() == 0)
        << "tools/package-windows failed";
    return out;
}

// The folder with the packages: the build's, which tools/windows made, or, while the build has
// no monitor or no packages, one made here (with the simulator copied as the monitor).
fs::path Packages(const fs::path& work) {
    if (BuildHasMonitor()) {
        return fs::exists(kBuild / ("thermavik-" THERMAVIK_VERSION "-setup.exe"))
                   ? kBuild
                   : Package(kBuild, work / "packages");
    }
    const fs::path standIn = work / "stand-in";
    fs::create_directories(standIn);
    fs::copy_file(kBuild / "thermavik-board.exe", standIn / "thermavik-board.exe");
    fs::copy_file(kBuild / "thermavik-board.exe", standIn / "thermavik.exe");
    return Package(standIn, work / "packages");
}

class InstallerTest : public testing::WineTest {
protected:
    void install() {
        const fs::path setup =
            Packages(work.path()) / ("thermavik-" THERMAVIK_VERSION "-setup.exe");
        ASSERT_TRUE(fs::is_regular_file(setup)) << setup;
        const testing::WineRun run = wine().run(QString::fromStdString(setup.string()), {"/S"});
        ASSERT_TRUE(run.finished && run.exitCode == 0) << setup << " /S: " << run.err;
    }
    fs::path installed(const std::string& name = {}) const {
        return wine().unixPath(kInstallFolder + (name.empty() ? "" : "\\" + name));
    }
    // The Start menu of all users.
    fs::path shortcut() const {
        return wine().unixPath("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"
                               "Thermavik.lnk");
    }
    // The installing user's own, where an installer for one user puts it.
    fs::path usersShortcut() const {
        return wine().unixPath(wine().appData() +
                               "\\Microsoft\\Windows\\Start Menu\\Programs\\Thermavik.lnk");
    }
    std::string settingsFolder() const { return wine().appData() + "\\Thermavik"; }

    testing::TempDir work;
};

TEST_F(InstallerTest, ASilentInstallPutsTheProgramsTheShortcutAndTheUninstallEntryInPlace) {
    install();
    for (const char* name : kInstalledFiles) {
        EXPECT_TRUE(fs::is_regular_file(installed(name))) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(installed("Uninstall.exe")));

    const auto link = testing::ReadShellLink(shortcut());
    ASSERT_TRUE(link) << "no shortcut " << shortcut();
    EXPECT_EQ(link->target, kMonitor);
    EXPECT_EQ(link->arguments, "");
    EXPECT_EQ(link->icon, kMonitor);
    EXPECT_FALSE(fs::exists(usersShortcut())) << "a shortcut for the installing user alone";
    // Nothing of the installing user in the file (its profile, "C:\\users\\NAME"), in either
    // of its encodings, in any case.
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    const std::string bytes = lower(testing::ReadBytes(shortcut()));
    const std::string profile = wine().appData().substr(0, wine().appData().find("\\AppData"));
    for (const std::string& text : {std::string("settings-dir"), lower(profile.substr(3))}) {
        std::string wide;
        for (const char c : text) {
            wide += {c, '\0'};
        }
        EXPECT_EQ(bytes.find(text), std::string::npos) << text << " in the shortcut";
        EXPECT_EQ(bytes.find(wide), std::string::npos) << text << " in the shortcut (UTF-16)";
    }

    const auto entry = wine().registryKey(kUninstallKey);
    ASSERT_TRUE(entry) << "no " << kUninstallKey.toStdString();
    const std::string uninstaller = "\"" + kInstallFolder + "\\Uninstall.exe\"";
    const std::pair<const char*, std::string> values[] = {
        {"DisplayName", "Thermavik"},
        {"DisplayVersion", THERMAVIK_VERSION},
        {"Publisher", "The Thermavik developers"},
        {"UninstallString", uninstaller},
        {"QuietUninstallString", uninstaller + " /S"},
        {"DisplayIcon", kMonitor + ",0"},
        {"InstallLocation", kInstallFolder},
        {"NoModify", "0x1"},
        {"NoRepair", "0x1"}};
    for (const auto& [name, value] : values) {
        EXPECT_EQ(entry->count(name) ? entry->at(name) : "(none)", value) << name;
    }

    // The installed simulator is the build's, whole.
    const testing::WineRun help =
        wine().run(QString::fromStdString(kInstallFolder) + "\\thermavik-board.exe", {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: thermavik-board", 0), 0u) << help.out;
}

TEST_F(InstallerTest, ASilentUninstallRemovesTheProgramButKeepsTheUsersSettingsAndRecords) {
    install();
    const fs::path settings = wine().unixPath(settingsFolder());
    fs::create_directories(settings);
    testing::WriteBytes(settings / "ComRs", " 3 \r\n");
    const fs::path record = settings.parent_path().parent_path() / "Documents" / "week.csv";
    fs::create_directories(record.parent_path());
    testing::WriteBytes(record, "time,temperature\n");

    // As Windows runs it. The uninstaller copies itself out of the folder it removes and
    // leaves the work to the copy, so its own end says nothing; Wine's last program's does.
    const auto entry = wine().registryKey(kUninstallKey);
    ASSERT_TRUE(entry && entry->count("QuietUninstallString"));
    const QStringList command = testing::WindowsArguments(entry->at("QuietUninstallString"));
    const testing::WineRun run = wine().run(command.front(), command.mid(1));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    wine().waitForAllPrograms();

    std::string left;
    if (fs::exists(installed())) {
        for (const auto& e : fs::recursive_directory_iterator(installed())) {
            left += " " + e.path().filename().string();
        }
    }
    EXPECT_FALSE(fs::exists(installed())) << "left in Program Files\\Thermavik:" << left;
    EXPECT_FALSE(fs::exists(shortcut()));
    EXPECT_FALSE(wine().registryKey(kUninstallKey))
        << kUninstallKey.toStdString() << " is still there";
    EXPECT_EQ(testing::ReadBytes(settings / "ComRs"), " 3 \r\n")
        << "the user's settings went with the program";
    EXPECT_EQ(testing::ReadBytes(record), "time,temperature\n") << "the record went with it";
}

// The monitor as the Start menu starts it, fed by the simulator (the Linux one: its
// pseudo-terminal is the monitor's COM3).
class InstalledMonitorTest : public InstallerTest {
protected:
    void SetUp() override {
        if (!BuildHasMonitor()) {
            GTEST_SKIP() << kBuild << " has no thermavik.exe yet: the installer was checked with "
                         << "a stand-in for it, the monitor itself could not be started";
        }
        InstallerTest::SetUp();
    }
};

// Its settings (ComRs, thermavik.ini) are the user's own %APPDATA%\Thermavik, which the shortcut
// does not name.
TEST_F(InstalledMonitorTest, StartsFromTheShortcutAndReadsTheUsersSettingsAndShowsTheTemperature) {
    install();
    const auto link = testing::ReadShellLink(shortcut());
    ASSERT_TRUE(link) << "no shortcut " << shortcut();
    const QStringList arguments = testing::WindowsArguments(link->arguments);
    const fs::path settings = wine().unixPath(settingsFolder());
    fs::create_directories(settings);
    testing::WriteBytes(settings / "ComRs", " 3 \r\n");
    testing::WriteBytes(settings / "thermavik.ini", "upper = 25.5\n");

    QProcess board;
    board.start(THERMAVIK_BOARD, {"--temperature", "21.5", "--quiet"});
    ASSERT_TRUE(board.waitForStarted(5000));
    const QByteArray line = testing::FirstLine(board);
    ASSERT_TRUE(line.startsWith("device: ")) << line.toStdString();
    testing::GiveComPortToWine(wine().path(), 3, line.mid(8).toStdString());

    // The options after the shortcut's own are the test's, so that it can read the result.
    const fs::path state = work.path() / "state.json";
    QProcess monitor;
    ASSERT_TRUE(wine().start(monitor, QString::fromStdString(link->target),
                             arguments + QStringList{"--state-file", WinePrefix::windowsPath(state),
                                                     "--dismiss-boxes-after", "100"}));
    QJsonObject s;
    EXPECT_TRUE(testing::Eventually(
        [&] {
            s = testing::ReadState(state);
            return std::as_const(s)["controls"]["shiwenLabel3"]["caption"].toString() == "21.5000";
        },
        kDeadlineMs))
        << "the monitor did not show the simulator's 21.5000: "
        << monitor.readAllStandardError().toStdString();
    EXPECT_EQ(std::as_const(s)["events"]["messageBoxes"].toInt(), 0);
    EXPECT_EQ(std::as_const(s)["controls"]["LabSJ(5)"]["caption"].toString().toStdString(),
              "25.5000 ℃")
        << "the settings file beside ComRs was not read";
    EXPECT_FALSE(fs::exists(installed("ComRs"))) << "ComRs went into Program Files";
    monitor.kill();
    monitor.waitForFinished(5000);
    board.kill();
    board.waitForFinished(5000);
}

// Not under Wine: the archive's list of files.
TEST(PortableArchive, HoldsWhatTheInstallerPutsInProgramFiles) {
    testing::TempDir work;
    const fs::path archive =
        Packages(work.path()) / ("thermavik-" THERMAVIK_VERSION "-windows-x64.zip");
    QProcess list;
    list.start("zip", {"-sf", QString::fromStdString(archive.string())});
    ASSERT_TRUE(list.waitForFinished(kDeadlineMs) && list.exitCode() == 0) << archive;
    const std::string shown = list.readAllStandardOutput().toStdString();
    const std::string folder = "thermavik-" THERMAVIK_VERSION "/";
    for (const char* name : kInstalledFiles) {
        EXPECT_NE(shown.find("  " + folder + name + "\n"), std::string::npos) << name << shown;
    }
    EXPECT_NE(shown.find("Total 4 entries"), std::string::npos) << shown;
}

} // namespace
} // namespace thermavik::windows
