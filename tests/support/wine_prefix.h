#pragma once

// The Windows programs of the cross build under Wine: a Wine of its own in a temporary folder
// (made for each test, removed after it), quiet, on a display of its own, and nothing of it
// left running at the end. It works as root too: Wine only asks that the folder belong to
// whoever runs it, and this process makes it.

#include "support/files.h"
#include "support/process_output.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace thermavik::testing {

// How a program ended and what it printed.
struct WineRun {
    bool finished = false; // before the deadline
    int exitCode = -1;
    std::string out;
    std::string err;
};

// An X server for Wine's windows, so that none opens on the user's display and a run without
// any display works: Xvfb on a free display number, which it picks and says itself, and on
// no network port.
class VirtualDisplay {
public:
    VirtualDisplay() {
        server_.setProgram(THERMAVIK_XVFB);
        server_.setArguments(
            {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        const QByteArray number = server_.waitForStarted(5000) ? FirstLine(server_, 30000) : "";
        if (number.isEmpty()) {
            throw std::runtime_error("Xvfb (" THERMAVIK_XVFB ") gave no display number");
        }
        name_ = ":" + QString::fromLatin1(number);
    }
    ~VirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// A fresh WINEPREFIX, set up once (wineboot --init); at the end Wine's server stops with
// every program still running in it, then the display, then the folder goes.
//
// Between the test's programs Wine's own (the services a program may call on) are kept
// running: they take a few seconds to end once the last other program has, and a program
// that starts meanwhile waits ten seconds for a service that is going away.
class WinePrefix {
public:
    WinePrefix() : prefix_(root_.path() / "prefix") {
        std::filesystem::create_directories(root_.path() / "home");
        const WineRun boot = run("wineboot", {"--init"}, kBootDeadlineMs);
        if (!boot.finished || boot.exitCode != 0) {
            throw std::runtime_error("wineboot --init failed in " + prefix_.string() + ": " +
                                     boot.err);
        }
        keepAwake();
    }
    ~WinePrefix() {
        server({"-k"});
        keeper_.waitForFinished(5000);
        server({"-w"});
    }
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& path() const { return prefix_; }

    // Wine's variables for this prefix and display, and none of the caller's that would change
    // it: Wine's own, the user's display, Qt's platform choice (the tests pick "offscreen", which
    // a Windows build of Qt does not have). HOME is a folder of the test's, so that Wine links
    // none of the user's folders into its profile.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "WINEARCH", "WINELOADER", "WINESERVER"}) {
            env.remove(name);
        }
        env.insert("WINEPREFIX", QString::fromStdString(prefix_.string()));
        env.insert("WINEDEBUG", "-all");
        // No offers to install .NET or the HTML engine, no Linux menu entries for shortcuts.
        env.insert("WINEDLLOVERRIDES", "mscoree=;mshtml=;winemenubuilder.exe=");
        env.insert("HOME", QString::fromStdString((root_.path() / "home").string()));
        env.insert("DISPLAY", display_.name());
        return env;
    }

    // Starts a Windows program (a Unix path or one Wine knows, like "C:\\...\\x.exe") with its
    // arguments under wine64; the caller waits for what it wants of it.
    bool start(QProcess& p, const QString& program, const QStringList& args) const {
        p.setProcessEnvironment(environment());
        p.setProgram(THERMAVIK_WINE);
        p.setArguments(QStringList{program} + args);
        p.start();
        return p.waitForStarted(10000);
    }

    // Runs a Windows program to its end, or kills it at the deadline.
    WineRun run(const QString& program, const QStringList& args, int deadlineMs = 60000) const {
        QProcess p;
        WineRun result;
        if (!start(p, program, args)) {
            result.err = "cannot start " THERMAVIK_WINE;
            return result;
        }
        result.finished = p.waitForFinished(deadlineMs);
        if (!result.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        result.out = p.readAllStandardOutput().toStdString();
        result.err = p.readAllStandardError().toStdString();
        return result;
    }

    // Waits until every program in the prefix has ended, those that others started included.
    void waitForAllPrograms() {
        keeper_.closeWriteChannel();
        keeper_.waitForFinished(kBootDeadlineMs);
        server({"-w"});
        keepAwake();
    }

    // The values of a registry key by name, as Wine's reg.exe shows them (a DWORD as "0x1");
    // nothing when the key is not there.
    std::optional<std::map<std::string, std::string>> registryKey(const QString& key) const {
        const WineRun query = run("reg", {"query", key});
        if (!query.finished || query.exitCode != 0) {
            return std::nullopt;
        }
        // Each value is a line "    NAME    REG_TYPE    VALUE".
        std::map<std::string, std::string> values;
        std::string text = query.out;
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
            end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            const auto type = line.find("    REG_");
            const auto value = type == std::string::npos ? type : line.find("    ", type + 4);
            if (type > 4 && value != std::string::npos) {
                values[line.substr(4, type - 4)] = line.substr(value + 4);
            }
        }
        return values;
    }

    // Where a path of drive C: or Z: (the root of the Unix file system) lies here.
    std::filesystem::path unixPath(std::string windowsPath) const {
        std::replace(windowsPath.begin(), windowsPath.end(), '\\', '/');
        if (windowsPath.rfind("C:/", 0) == 0) {
            return prefix_ / "drive_c" / windowsPath.substr(3);
        }
        if (windowsPath.rfind("Z:/", 0) == 0) {
            return windowsPath.substr(2);
        }
        throw std::runtime_error("no Unix path for " + windowsPath);
    }
    // The name a Windows program gives a Unix path: on drive Z:.
    static QString windowsPath(const std::filesystem::path& unixPath) {
        return "Z:" + QString::fromStdString(unixPath.string()).replace('/', '\\');
    }

    // The user's roaming application data (%APPDATA%) as Wine made it: in the one profile
    // under C:\users other than Public, named after the user who runs Wine.
    std::string appData() const {
        for (const auto& entry : std::filesystem::directory_iterator(prefix_ / "drive_c/users")) {
            const std::string user = entry.path().filename().string();
            if (user != "Public") {
                return "C:\\users\\" + user + "\\AppData\\Roaming";
            }
        }
        throw std::runtime_error("no user profile in " + prefix_.string());
    }

private:
    static constexpr int kBootDeadlineMs = 120000;

    // Wine's command interpreter runs until its input closes, and keeps Wine's services up.
    void keepAwake() {
        keeper_.setStandardOutputFile(QProcess::nullDevice());
        if (!start(keeper_, "cmd", {})) {
            throw std::runtime_error("cannot start Wine's cmd in " + prefix_.string());
        }
    }

    void server(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(THERMAVIK_WINESERVER, args);
        if (p.waitForStarted(10000) && !p.waitForFinished(kBootDeadlineMs)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    TempDir root_;
    VirtualDisplay display_;
    std::filesystem::path prefix_;
    QProcess keeper_;
};

// A test with a Wine of its own, made in SetUp: a test that skips before it needs none.
class WineTest : public ::testing::Test {
protected:
    void SetUp() override { prefix_.emplace(); }
    WinePrefix& wine() { return *prefix_; }
    const WinePrefix& wine() const { return *prefix_; }

private:
    std::optional<WinePrefix> prefix_;
};

} // namespace thermavik::testing
