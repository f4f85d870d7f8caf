// Several boards in one monitor without a window: each board's behaviour holds beside the
// others', with a file of each and one broker connection for all.

#include "headless_fixture.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Subscriber;

constexpr char kIdA[] = "280AC53E0400009B"; // the simulator's own
constexpr char kIdB[] = "28AABBCCDD000011";
constexpr char kIdC[] = "28CCCCCCCC000022";

class BoardsTest : public HeadlessTest {
protected:
    // The monitor of the boards PORTS, its files in the test's folder.
    void startBoards(Process& monitor, const QString& ports, const QStringList& more,
                     const std::map<QString, QString>& variables = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(v);
        }
        for (const auto& [name, value] : variables) {
            env.insert(name, value);
        }
        monitor.p.setProcessEnvironment(env);
        monitor.errors = dir.path() / "stderr.txt";
        monitor.p.setStandardErrorFile(QString::fromStdString(monitor.errors.string()));
        monitor.p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        monitor.p.setProgram(THERMAVIK_MONITOR);
        monitor.p.setArguments(QStringList{"--headless", "--boards", ports, "--settings-dir",
                                           QString::fromStdString(dir.path().string())} +
                               more);
        monitor.p.start();
        ASSERT_TRUE(monitor.p.waitForStarted(5000));
    }
    QStringList files() const {
        return {"--record", QString::fromStdString(path("{board}.csv")), "--state-file",
                QString::fromStdString(path("{board}.json"))};
    }
    std::string state(const std::string& board) const {
        return ReadBytes(dir.path() / (board + ".json"));
    }
    // The link of the record's rows, in order, repeats taken out.
    std::vector<std::string> links(const std::string& board) const {
        std::vector<std::string> seen;
        const auto rows = Lines(ReadBytes(dir.path() / (board + ".csv")));
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto cells = Cells(rows[i]);
            if (cells.size() > 5 && (seen.empty() || seen.back() != cells[5])) {
                seen.push_back(cells[5]);
            }
        }
        return seen;
    }
    std::string lastLink(const std::string& board) const {
        const auto seen = links(board);
        return seen.empty() ? std::string() : seen.back();
    }
    std::size_t rows(const std::string& board) const {
        return Lines(ReadBytes(dir.path() / (board + ".csv"))).size();
    }
    bool reads(const std::string& board, const std::string& caption) const {
        return state(board).find("\"caption\":\"" + caption + "\"") != std::string::npos;
    }
};

TEST_F(BoardsTest, EachBoardReadsAlarmsAndTimesOutOnItsOwnInAFileOfItsOwn) {
    Process a, b, c, monitor;
    const QString deviceA = startBoard(a, {"--temperature", "21.5"});
    const QString deviceB = startBoard(b, {"--temperature", "33", "--sensor-id", kIdB});
    const QString deviceC = startBoard(c, {"--temperature", "25", "--sensor-id", kIdC});
    startBoards(monitor, "3," + deviceB + ",5", files(),
                {{"THERMAVIK_COM3", deviceA}, {"THERMAVIK_COM5", deviceC}});
    ASSERT_TRUE(Eventually([&] {
        return reads(kIdA, "21.5000") && reads(kIdB, "33.0000") && reads(kIdC, "25.0000");
    })) << monitor.said();
    // Until a frame named it, each board was recorded under its port's name.
    EXPECT_NE(ReadBytes(path("COM3.csv")).find(",COM3,"), std::string::npos);
    const std::string portB = "dev_" + deviceB.mid(5).replace('/', '_').toStdString();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / (portB + ".csv"))) << portB;
    ASSERT_TRUE(Eventually([&] { return rows(kIdB) >= 3; }));
    const auto rowB = Cells(Lines(ReadBytes(dir.path() / (std::string(kIdB) + ".csv"))).back());
    ASSERT_GE(rowB.size(), 7u);
    EXPECT_EQ(rowB[4], "high");
    EXPECT_EQ(rowB[6], portB);
    EXPECT_NE(state(kIdB).find("\"Label3\""), std::string::npos);

    {
        const Held silent(c.p);
        ASSERT_TRUE(Eventually([&] { return lastLink(kIdC) == "timeout"; })) << monitor.said();
        // The others go on meanwhile.
        const std::size_t before = rows(kIdA);
        ASSERT_TRUE(Eventually([&] { return rows(kIdA) >= before + 2; }));
        EXPECT_EQ(links(kIdA), std::vector<std::string>{"ok"});
        EXPECT_EQ(links(kIdB), std::vector<std::string>{"ok"});
    }
    ASSERT_TRUE(Eventually([&] { return lastLink(kIdC) == "ok"; })) << monitor.said();
    EXPECT_EQ(links(kIdC), (std::vector<std::string>{"ok", "timeout", "ok"}));

    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
}

TEST_F(BoardsTest, ASecondBoardOfTheSameSensorIdKeepsItsPortsFiles) {
    Process a, b, monitor;
    const QString deviceA = startBoard(a, {"--temperature", "21.5"});
    const QString deviceB = startBoard(b, {"--temperature", "23"});
    startBoards(monitor, "1,2", files(),
                {{"THERMAVIK_COM1", deviceA}, {"THERMAVIK_COM2", deviceB}});
    ASSERT_TRUE(Eventually([&] {
        return (reads(kIdA, "21.5000") && reads("COM2", "23.0000")) ||
               (reads(kIdA, "23.0000") && reads("COM1", "21.5000"));
    })) << monitor.said();
    EXPECT_EQ(
        Occurrences(monitor.said(), "which another board has; its files keep the port's name"), 1)
        << monitor.said();
}

TEST_F(BoardsTest, APulledBoardShowsClosedAndComesBackWhileTheOtherGoesOn) {
    Process a, b, monitor;
    const QString deviceB = startBoard(b, {"--temperature", "22", "--sensor-id", kIdB});
    const std::filesystem::path link = dir.path() / "board-a";
    std::filesystem::create_symlink(startBoard(a, {"--temperature", "24"}).toStdString(), link);
    startBoards(monitor, QString::fromStdString(link.string()) + ",7",
                files() + QStringList{"--reconnect"}, {{"THERMAVIK_COM7", deviceB}});
    ASSERT_TRUE(Eventually([&] { return reads(kIdA, "24.0000") && reads(kIdB, "22.0000"); }))
        << monitor.said();

    a.p.kill(); // the adapter pulled: its device goes
    ASSERT_TRUE(a.p.waitForFinished(5000));
    std::filesystem::remove(link);
    ASSERT_TRUE(Eventually([&] { return lastLink(kIdA) == "closed"; })) << monitor.said();
    const std::size_t before = rows(kIdB);
    ASSERT_TRUE(Eventually([&] { return rows(kIdB) >= before + 2; }));

    Process again;
    std::filesystem::create_symlink(startBoard(again, {"--temperature", "26"}).toStdString(), link);
    ASSERT_TRUE(Eventually([&] { return reads(kIdA, "26.0000"); })) << monitor.said();
    EXPECT_EQ(lastLink(kIdA), "ok");
    EXPECT_EQ(links(kIdB), std::vector<std::string>{"ok"});
    EXPECT_NE(monitor.said().find("went away"), std::string::npos) << monitor.said();
}

TEST_F(BoardsTest, ABoardPulledAndPluggedAtAnotherPortKeepsTheFilesOfItsSensorId) {
    Process a, moved, monitor;
    const std::filesystem::path first = dir.path() / "board-a";
    const std::filesystem::path second = dir.path() / "board-b";
    std::filesystem::create_symlink(startBoard(a, {"--temperature", "24"}).toStdString(), first);
    startBoards(monitor, QString::fromStdString(first.string() + "," + second.string()),
                files() + QStringList{"--reconnect"});
    ASSERT_TRUE(Eventually([&] { return reads(kIdA, "24.0000"); })) << monitor.said();

    a.p.kill();
    ASSERT_TRUE(a.p.waitForFinished(5000));
    std::filesystem::remove(first);
    ASSERT_TRUE(Eventually([&] { return lastLink(kIdA) == "closed"; })) << monitor.said();
    std::filesystem::create_symlink(startBoard(moved, {"--temperature", "26"}).toStdString(),
                                    second);
    ASSERT_TRUE(Eventually([&] { return reads(kIdA, "26.0000"); })) << monitor.said();
    ASSERT_TRUE(Eventually([&] { return lastLink(kIdA) == "ok"; })) << monitor.said();
    EXPECT_EQ(Occurrences(monitor.said(), "which another board has"), 0) << monitor.said();
    // The port the board left goes on under its own name.
    std::string left = first.string().substr(1);
    std::replace_if(
        left.begin(), left.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_'; },
        '_');
    ASSERT_TRUE(Eventually([&] { return lastLink(left) == "closed"; })) << monitor.said();
}

// --boards all on the stable names of a folder of the test's own: the boards linked there are
// taken, one linked in later too, and one whose link goes leaves the others going on. A link
// to a plain file is no device.
TEST_F(BoardsTest, AllTakesTheBoardsOfTheStableNamesAndOnePluggedInLater) {
    namespace fs = std::filesystem;
    Process a, b, c, monitor;
    const fs::path byId = dir.path() / "by-id";
    fs::create_directories(byId);
    fs::create_symlink(startBoard(a, {"--temperature", "21.5"}).toStdString(), byId / "usb-a");
    fs::create_symlink(startBoard(b, {"--temperature", "22", "--sensor-id", kIdB}).toStdString(),
                       byId / "usb-b");
    testing::WriteBytes(dir.path() / "plain", "");
    fs::create_symlink(dir.path() / "plain", byId / "usb-plain");
    startBoards(monitor, "all", files() + QStringList{"--reconnect"},
                {{"THERMAVIK_SERIAL_BY_ID", QString::fromStdString(byId.string())}});
    ASSERT_TRUE(Eventually([&] { return reads(kIdA, "21.5000") && reads(kIdB, "22.0000"); }))
        << monitor.said();

    fs::create_symlink(startBoard(c, {"--temperature", "25", "--sensor-id", kIdC}).toStdString(),
                       byId / "usb-c");
    ASSERT_TRUE(Eventually([&] { return reads(kIdC, "25.0000"); })) << monitor.said();
    b.p.kill();
    ASSERT_TRUE(b.p.waitForFinished(5000));
    fs::remove(byId / "usb-b");
    ASSERT_TRUE(Eventually([&] { return lastLink(kIdB) == "closed"; })) << monitor.said();
    const std::size_t beforeA = rows(kIdA);
    const std::size_t beforeC = rows(kIdC);
    ASSERT_TRUE(Eventually([&] { return rows(kIdA) >= beforeA + 2 && rows(kIdC) >= beforeC + 2; }));
    EXPECT_EQ(links(kIdA), std::vector<std::string>{"ok"});
    EXPECT_EQ(links(kIdC), std::vector<std::string>{"ok"});
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("plain."), std::string::npos)
            << "a link to a plain file was taken for a board: " << entry.path();
    }
    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
}

// The sockets of a process, by inode.
std::set<std::string> Sockets(const std::string& process) {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    return inodes;
}

// The connections of the process to the port on 127.0.0.1 that are its own: the test's
// subscriber is handed down to it with the other descriptors.
int ConnectionsTo(const QProcess& process, int port) {
    std::set<std::string> inodes = Sockets(std::to_string(process.processId()));
    for (const std::string& inherited : Sockets("self")) {
        inodes.erase(inherited);
    }
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
    int n = 0;
    for (const std::string& row :
         Lines(ReadBytes("/proc/" + std::to_string(process.processId()) + "/net/tcp"))) {
        std::istringstream cells(row);
        std::string slot, local, rem, state, queues, timer, retransmits, uid, timeout, inode;
        cells >> slot >> local >> rem >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        n += rem == remote && state == "01" && inodes.contains(inode);
    }
    return n;
}

TEST_F(BoardsTest, TwoBoardsPublishThroughOneConnectionWhoseWillIsTheProcesses) {
    if (testing::BrokerProgram() == "mosquitto") {
        GTEST_SKIP() << "no mosquitto broker installed";
    }
    Broker broker;
    Subscriber watcher(broker.port());
    Process a, b, monitor;
    const QString deviceA = startBoard(a, {"--temperature", "21.5"});
    const QString deviceB = startBoard(b, {"--temperature", "33", "--sensor-id", kIdB});
    startBoards(monitor, "2,4", {"--mqtt", QString::fromStdString(broker.url()), "--reconnect"},
                {{"THERMAVIK_COM2", deviceA}, {"THERMAVIK_COM4", deviceB}});
    const std::string stateA = std::string("thermavik/") + kIdA + "/state";
    const std::string stateB = std::string("thermavik/") + kIdB + "/state";
    const std::string process = outputs::ProcessAvailabilityTopic(
        "thermavik",
        outputs::MonitorId(QSysInfo::machineHostName().toStdString(), long(monitor.p.processId())));
    ASSERT_TRUE(watcher.waitFor([&](const auto&) {
        return !watcher.on(stateA).empty() && !watcher.on(stateB).empty();
    })) << monitor.said();
    EXPECT_EQ(ConnectionsTo(monitor.p, broker.port()), 1);
    EXPECT_EQ(Field(watcher.on(stateA).back().payload, "port"), "COM2");
    EXPECT_EQ(Field(watcher.on(stateB).back().payload, "alarm"), "high");
    ASSERT_FALSE(watcher.on(process).empty());
    EXPECT_EQ(watcher.on(process).front().payload, "online");
    // Each board says its own availability as the one-board monitor does, and its entities
    // follow the process's too.
    for (const char* id : {kIdA, kIdB}) {
        const auto online = watcher.on(AvailabilityOf(id, monitor.p));
        ASSERT_FALSE(online.empty()) << id;
        EXPECT_EQ(online.back().payload, "online");
        const auto config =
            watcher.on(std::string("homeassistant/sensor/thermavik_") + id + "/temperature/config");
        ASSERT_FALSE(config.empty()) << id;
        EXPECT_NE(config.back().payload.find("{\"topic\":\"" + process + "\""), std::string::npos);
    }
    ::kill(pid_t(monitor.p.processId()), SIGKILL); // no goodbye: the broker says the will
    ASSERT_TRUE(watcher.waitFor([&](const auto&) {
        const auto said = watcher.on(process);
        return !said.empty() && said.back().payload == "offline";
    }));
}

TEST_F(BoardsTest, ABoardReadAtTwoPortsIsPublishedByOneThenByTheOneThatStillReadsIt) {
    if (testing::BrokerProgram() == "mosquitto") {
        GTEST_SKIP() << "no mosquitto broker installed";
    }
    Broker broker;
    Subscriber watcher(broker.port());
    Process one, two, monitor;
    const std::filesystem::path first = dir.path() / "board-1";
    const std::filesystem::path second = dir.path() / "board-2";
    std::filesystem::create_symlink(startBoard(one, {"--temperature", "21.5"}).toStdString(),
                                    first);
    std::filesystem::create_symlink(startBoard(two, {"--temperature", "23"}).toStdString(), second);
    startBoards(monitor, "1,2", {"--mqtt", QString::fromStdString(broker.url()), "--reconnect"},
                {{"THERMAVIK_COM1", QString::fromStdString(first.string())},
                 {"THERMAVIK_COM2", QString::fromStdString(second.string())}});
    const std::string state = std::string("thermavik/") + kIdA + "/state";
    const auto writers = [&] {
        std::set<std::string> ports;
        for (const auto& r : watcher.on(state)) {
            ports.insert(Field(r.payload, "port"));
        }
        return ports;
    };
    // Both ports read the sensor: one writes its topics, and the mistake is said once.
    ASSERT_TRUE(watcher.waitFor([&](const auto&) { return watcher.on(state).size() >= 6; }))
        << monitor.said();
    ASSERT_EQ(writers().size(), 1u) << monitor.said();
    const std::string owner = *writers().begin();
    EXPECT_EQ(Occurrences(monitor.said(), std::string("the sensor ") + kIdA + " is read at both"),
              1)
        << monitor.said();

    // Its board pulled, the other port goes on writing them; the pulled one says nothing more.
    Process& pulled = owner == "COM1" ? one : two;
    pulled.p.kill();
    ASSERT_TRUE(pulled.p.waitForFinished(5000));
    std::filesystem::remove(owner == "COM1" ? first : second);
    const std::string other = owner == "COM1" ? "COM2" : "COM1";
    ASSERT_TRUE(watcher.waitFor([&](const auto&) {
        const auto states = watcher.on(state);
        return std::count_if(states.begin(), states.end(),
                             [&](const auto& r) { return Field(r.payload, "port") == other; }) >= 3;
    })) << monitor.said();
    for (const auto& r : watcher.on(state)) {
        EXPECT_EQ(Field(r.payload, "link"), "ok") << r.payload;
    }
    EXPECT_NE(monitor.said().find("went away"), std::string::npos) << monitor.said();
    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
}

} // namespace
} // namespace thermavik::e2e
