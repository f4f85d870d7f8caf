// The real program handed files that block, never end or that others may write: it ends at
// once with status 2 and one line naming the file and the reason, before it starts anything.

#include "support/files.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace thermavik::e2e {
namespace {

// Far more than the program needs to read its options; a start that waits on a file never
// ends in it.
constexpr int kPatienceMs = 20000;

TEST(NamedFiles, AFileThatBlocksOrNeverEndsEndsTheStartAtOnceWithOneLine) {
    testing::TempDir dir;
    // Gives the full path of a name in the test's folder, for making the files and for the
    // messages expected about them.
    const auto at = [&dir](const char* name) { return (dir.path() / name).string(); };
    // Opening a pipe to read blocks until a writer opens it, and nobody does here. The link to
    // /dev/zero is the opposite case: it opens at once and its data has no end.
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    testing::WriteBytes(at("shared"), "secret\n");
    // Set apart from the creation because the umask would strip the write bits from a new file's
    // mode. The file is a regular one, so its mode is the only ground for refusing it.
    ASSERT_EQ(::chmod(at("shared").c_str(), 0666), 0);
    std::filesystem::create_directory(at("credentials"));
    ASSERT_EQ(::mkfifo(at("credentials/mqtt-password").c_str(), 0600), 0);
    const QStringList broker{"--headless", "--com", "1", "--mqtt", "mqtt://u@127.0.0.1:1"};
    const QStringList tls{"--headless", "--com", "1", "--mqtt", "mqtts://127.0.0.1:1"};
    const auto Q = [](const std::string& s) { return QString::fromStdString(s); };
    const std::string notRegular = ": cannot be read: not a regular file";
    // `said` is the expected line without the leading "thermavik: " and the newline, which the
    // comparison at the end adds. `credentials` makes the case find its password file through
    // CREDENTIALS_DIRECTORY instead of an option.
    const struct {
        QStringList arguments;
        std::string said;
        bool credentials = false;
    } cases[] = {
        {broker + QStringList{"--mqtt-password-file", Q(at("pipe"))},
         "--mqtt-password-file " + at("pipe") + notRegular},
        {broker + QStringList{"--mqtt-password-file", Q(at("zero"))},
         "--mqtt-password-file " + at("zero") + notRegular},
        {broker + QStringList{"--mqtt-password-file", Q(at("shared"))},
         "--mqtt-password-file " + at("shared") +
             ": cannot be read: others may write it (mode 0666; chmod go-w it)"},
        {broker, "the credential " + at("credentials/mqtt-password") + notRegular, true},
        {tls + QStringList{"--mqtt-ca", Q(at("pipe"))}, "--mqtt-ca " + at("pipe") + notRegular},
        {{"--plot", Q(at("pipe")), "--out", Q(at("w.png"))}, "--plot " + at("pipe") + notRegular},
        {{"--plot", "/dev/zero", "--out", Q(at("w.png"))}, "--plot /dev/zero" + notRegular},
        {{"--history", Q(at("pipe"))}, "--history " + at("pipe") + notRegular},
    };
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password or credentials folder in the environment of the test run could otherwise be
        // used in place of the file under test.
        env.remove("THERMAVIK_MQTT_PASSWORD");
        env.remove("CREDENTIALS_DIRECTORY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (c.credentials) {
            env.insert("CREDENTIALS_DIRECTORY", Q(at("credentials")));
        }
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Q(dir.path().string()));
        p.start(THERMAVIK_MONITOR, c.arguments);
        const bool ended = p.waitForFinished(kPatienceMs);
        // The process is ended before the ASSERT, which leaves the test at once.
        if (!ended) {
            p.kill();
            p.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "still running: " << c.said;
        EXPECT_EQ(p.exitCode(), 2) << c.said;
        // Equality with the whole of standard error also rules out a second line. For /dev/zero it
        // must read "thermavik: --plot /dev/zero: cannot be read: not a regular file".
        EXPECT_EQ(p.readAllStandardError().toStdString(), "thermavik: " + c.said + "\n");
    }
}

} // namespace
} // namespace thermavik::e2e
