// The monitor without a window as a service runs it: under nohup, started before its adapter,
// and told by a service manager to say when it is ready and to feed a watchdog.

#include "headless_fixture.h"
#include "support/service_manager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Caption;
using testing::PortOpen;
using testing::Received;
using testing::ServiceManagerSocket;
using testing::Subscriber;

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The one-letter state of a process in /proc ('T' when stopped); ' ' when it cannot be read.
char ProcessState(qint64 pid) {
    const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? ' ' : stat[end + 2];
}

class ServiceTest : public HeadlessTest {
protected:
    QJsonObject state() const { return testing::ReadState(dir.path() / "state.json"); }
    bool said(const Process& monitor, const std::string& line) const {
        return Eventually([&] { return monitor.said().find(line) != std::string::npos; });
    }
};

TEST_F(ServiceTest, AHangUpIgnoredByWhoeverStartedItLeavesTheMonitorRunning) {
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    // As nohup leaves it: the hang-up ignored across the exec.
    monitor.p.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    startMonitor(monitor, device, 3, {"--record", Q(dir.path() / "r.csv")}, dir.path());
    ASSERT_TRUE(Eventually([&] { return Lines(ReadBytes(path("r.csv"))).size() >= 3; }))
        << monitor.said();

    ::kill(pid_t(monitor.p.processId()), SIGHUP);
    // Seconds of rows after the hang-up, the monitor still running.
    const std::size_t rows = Lines(ReadBytes(path("r.csv"))).size();
    EXPECT_TRUE(Eventually([&] {
        return Lines(ReadBytes(path("r.csv"))).size() >= rows + 2 || monitor.p.waitForFinished(0) ||
               monitor.p.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(monitor.p.state(), QProcess::Running) << "the hang-up ended it";

    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.p.exitCode(), 0);
}

TEST_F(ServiceTest, WithReconnectAnAdapterNotThereAtTheStartIsWaitedForAndRead) {
    Broker broker;
    Subscriber watcher(broker.port());
    const auto link = dir.path() / "adapter"; // the stable name the adapter will have
    Process board, monitor;
    startMonitor(monitor, Q(link), 3,
                 {"--reconnect", "--state-file", Q(dir.path() / "state.json"), "--mqtt",
                  QString::fromStdString(broker.url())},
                 dir.path());
    const std::string port = "COM3 (" + link.string() + ")";
    ASSERT_TRUE(said(monitor, "thermavik: waiting for " + port + " to appear\n")) << monitor.said();
    // Meanwhile a subscriber learns of the monitor and its closed port under the port's name.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Received>& m) {
        return std::any_of(m.begin(), m.end(),
                           [&](const Received& r) {
                               return r.topic == AvailabilityOf("COM3", monitor.p) &&
                                      r.payload == "online";
                           }) &&
               std::any_of(m.begin(), m.end(), [](const Received& r) {
                   return r.topic == "thermavik/COM3/state" && Field(r.payload, "link") == "closed";
               });
    })) << monitor.said();
    EXPECT_FALSE(PortOpen(state()));

    // The adapter is plugged in: its stable name leads to the simulator's device.
    const QString device = startBoard(board, {"--temperature", "25.5"});
    std::filesystem::create_symlink(device.toStdString(), link);
    ASSERT_TRUE(said(monitor, "thermavik: " + port + " appeared; the port is open\n"))
        << monitor.said();
    ASSERT_TRUE(Eventually([&] {
        const QJsonObject s = state();
        return PortOpen(s) && Caption(s, "shiwenLabel3") == "25.5000";
    })) << monitor.said();
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Received>& m) {
        return std::any_of(m.begin(), m.end(),
                           [&](const Received& r) {
                               return r.topic == AvailabilityOf("COM3", monitor.p) &&
                                      r.payload.empty(); // cleared once the board is named
                           }) &&
               std::any_of(m.begin(), m.end(), [](const Received& r) {
                   return r.topic == "thermavik/280AC53E0400009B/state" &&
                          Field(r.payload, "temperature") == "25.5000";
               });
    }));
    EXPECT_EQ(Occurrences(monitor.said(), "waiting for"), 1) << monitor.said();
}

TEST_F(ServiceTest, ItSaysReadyFeedsTheWatchdogAndStopsFeedingItWhenStopped) {
    ServiceManagerSocket manager((dir.path() / "notify").string());
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    // A watchdog of a second: a message about every half second, at every tick.
    startMonitor(
        monitor, device, 3, {}, dir.path(),
        {{"NOTIFY_SOCKET", QString::fromStdString(manager.name())}, {"WATCHDOG_USEC", "1000000"}});
    const auto first = manager.next(20000);
    ASSERT_TRUE(first.has_value()) << monitor.said();
    EXPECT_EQ(*first, "READY=1");
    for (int i = 0; i < 3; ++i) {
        const auto m = manager.next(20000);
        ASSERT_TRUE(m.has_value()) << "ping " << i;
        EXPECT_EQ(*m, "WATCHDOG=1");
    }

    // A monitor that no longer runs feeds nothing: the manager would end it.
    const auto pid = monitor.p.processId();
    ::kill(pid_t(pid), SIGSTOP);
    ASSERT_TRUE(Eventually([&] { return ProcessState(pid) == 'T'; }));
    manager.waiting(); // what it sent before it stopped
    EXPECT_FALSE(manager.next(2500).has_value()) << "no ping for five of its intervals";

    ::kill(pid_t(pid), SIGCONT);
    const auto again = manager.next(20000);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, "WATCHDOG=1");
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    EXPECT_EQ(monitor.p.exitCode(), 0);
    const auto last = manager.waiting();
    EXPECT_NE(std::find(last.begin(), last.end(), "STOPPING=1"), last.end());
}

} // namespace
} // namespace thermavik::e2e
