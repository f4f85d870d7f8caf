// The monitor's link to a real mosquitto broker: its end, its reconnection under TLS, the
// reasons it gives when it cannot connect, and the password it keeps out of sight.

#include "headless_fixture.h"
#include "support/loopback_listener.h"
#include "support/process_cpu.h"

#include <arpa/inet.h>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Received;
using testing::Subscriber;
using testing::TestCertificates;

const std::string kStateTopic = "thermavik/280AC53E0400009B/state";
const std::string kMarker = "test/marker";

long StateCount(const std::vector<Received>& messages) {
    return std::count_if(messages.begin(), messages.end(),
                         [](const Received& r) { return r.topic == kStateTopic; });
}

bool Got(const std::vector<Received>& messages, const std::string& topic) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const Received& r) { return r.topic == topic; });
}

// The lines the broker logged about the end of the monitor's connections.
std::vector<std::string> Endings(const std::string& log) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(log)) {
        if (line.find("lient thermavik-") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A TCP listener on 127.0.0.1 that the system accepts connections for and that never says
// a word.
using SilentListener = testing::LoopbackListener;

class BrokerLinkTest : public HeadlessTest {
protected:
    // Each monitor on a board of its own: one that was killed leaves its terminal exclusive,
    // which only root could open again.
    void startLinked(Process& monitor, const std::string& url, QStringList more = {},
                     const std::map<QString, QString>& variables = {}) {
        const QString device = startBoard(boards_.emplace_back(), {"--temperature", "23"});
        startMonitor(monitor, device, 5, QStringList{"--mqtt", QString::fromStdString(url)} + more,
                     dir.path(), variables);
    }

private:
    std::deque<Process> boards_;
};

TEST_F(BrokerLinkTest, ACleanEndSaysOfflineOnceAndGoodbyeSoTheBrokerKeepsTheWillToItself) {
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "--quit-after");
        Broker broker;
        Subscriber watcher(broker.port());
        Process monitor;
        startLinked(monitor, broker.url(),
                    bySignal ? QStringList{} : QStringList{"--quit-after", "5000"});
        ASSERT_TRUE(watcher.waitFor([](const auto& m) { return StateCount(m) >= 1; }))
            << monitor.said();
        const std::string availabilityTopic = AvailabilityOf("280AC53E0400009B", monitor.p);
        if (bySignal) {
            ::kill(pid_t(monitor.p.processId()), SIGTERM);
        }
        ASSERT_TRUE(monitor.p.waitForFinished(10000));
        EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();

        ASSERT_TRUE(Eventually([&] { return !Endings(broker.log()).empty(); })) << broker.log();
        for (const std::string& line : Endings(broker.log())) {
            EXPECT_TRUE(line.size() > 14 &&
                        line.compare(line.size() - 14, 14, " disconnected.") == 0)
                << broker.log();
        }
        // A will would have gone out before the broker handles the marker.
        watcher.publish(kMarker, "after the end");
        ASSERT_TRUE(watcher.waitFor([](const auto& m) { return Got(m, kMarker); }));
        const auto availability = watcher.on(availabilityTopic);
        EXPECT_EQ(std::count_if(availability.begin(), availability.end(),
                                [](const Received& r) { return r.payload == "offline"; }),
                  1);
        ASSERT_GE(availability.size(), 2u);
        EXPECT_EQ(availability[availability.size() - 2].payload, "offline");
        EXPECT_EQ(availability.back().payload, "") << "said, then no longer kept";
        // The reading was in before the goodbye, and is kept; the monitor's availability not.
        Subscriber late(broker.port());
        ASSERT_TRUE(late.waitFor([](const auto& m) { return Got(m, kStateTopic); }));
        EXPECT_TRUE(late.on(availabilityTopic).empty());
    }
}

// With the authority named and with the system's store (which SSL_CERT_FILE stands for here),
// under a host name and an address.
TEST_F(BrokerLinkTest, AnMqttsBrokerThatComesBackIsReachedWithinTheBackoffAndTheWaitCostsNoCpu) {
    const TestCertificates certificates;
    for (const bool namedAuthority : {true, false}) {
        SCOPED_TRACE(namedAuthority ? "--mqtt-ca" : "the system's certificate store");
        Broker broker(certificates.good());
        Subscriber watcher(broker.port());
        Process monitor;
        if (namedAuthority) {
            startLinked(monitor, broker.tlsUrl(),
                        {"--mqtt-ca", QString::fromStdString(certificates.ca())});
        } else {
            startLinked(monitor, broker.tlsUrl("localhost"), {},
                        {{"SSL_CERT_FILE", QString::fromStdString(certificates.ca())}});
        }
        ASSERT_TRUE(watcher.waitFor([](const auto& m) { return StateCount(m) >= 1; }))
            << monitor.said();

        broker.stop();
        ASSERT_TRUE(Eventually(
            [&] { return monitor.said().find("connection lost") != std::string::npos; }));
        // Waiting for the broker is sleeping: a fixed stretch of it is what is measured, and
        // the bound is generous (the monitor reads its board meanwhile).
        const double before = testing::ProcessCpuSeconds(monitor.p.processId());
        QThread::sleep(5);
        EXPECT_LT(testing::ProcessCpuSeconds(monitor.p.processId()) - before, 0.5);

        const long seen = StateCount(watcher.messages());
        broker.start();
        // The tries come at 0.5, 1.5, 3.5, 7.5 and 15.5 s after the loss: the broker is back
        // between the fourth and the fifth, and the wait before the next is at most 8 s.
        EXPECT_TRUE(watcher.waitFor([&](const auto& m) { return StateCount(m) > seen; }, 15000))
            << monitor.said();
        EXPECT_EQ(Occurrences(monitor.said(), "cannot connect: Connection refused"), 1)
            << monitor.said();
        EXPECT_TRUE(
            Eventually([&] { return monitor.said().find(": connected") != std::string::npos; }));
    }
}

TEST_F(BrokerLinkTest, ATlsRefusalSaysWhy) {
    const TestCertificates certificates;
    struct Row {
        const char* name;
        testing::TlsFiles files;
        bool namedAuthority;
        const char* said;
    };
    const Row rows[] = {
        {"expired", certificates.expired(), true,
         "certificate verify failed: the broker's certificate has expired"},
        {"for another host", certificates.otherHost(), true,
         "certificate verify failed: host name mismatch, the broker's certificate is not for "
         "127.0.0.1"},
        {"signed by an authority not trusted here", certificates.good(), false,
         "certificate verify failed: unknown issuer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Broker broker(row.files);
        Process monitor;
        startLinked(monitor, broker.tlsUrl(),
                    row.namedAuthority
                        ? QStringList{"--mqtt-ca", QString::fromStdString(certificates.ca())}
                        : QStringList{});
        EXPECT_TRUE(Eventually([&] {
            return monitor.said().find(std::string("cannot connect: ") + row.said) !=
                   std::string::npos;
        })) << monitor.said();
        EXPECT_EQ(monitor.said().find("A TLS error occurred"), std::string::npos);
    }
}

TEST_F(BrokerLinkTest, MqttsToAPlainListenerIsSaidToBeNoTls) {
    Broker broker;
    Process monitor;
    const std::string at = "127.0.0.1:" + std::to_string(broker.port());
    startLinked(monitor, "mqtts://" + at + "/thermavik");
    EXPECT_TRUE(Eventually([&] {
        return monitor.said().find("cannot connect: the broker at " + at + " does not speak TLS") !=
               std::string::npos;
    })) << monitor.said();
}

// The connection is accepted, the handshake or the broker's answer never comes: said well
// within the keep-alive of 30 s, once for every try.
TEST_F(BrokerLinkTest, ABrokerThatAcceptsAndNeverAnswersIsSaidToGiveNoAnswer) {
    const SilentListener silent;
    for (const char* scheme : {"mqtt", "mqtts"}) {
        SCOPED_TRACE(scheme);
        Process monitor;
        startLinked(monitor, std::string(scheme) + "://127.0.0.1:" + std::to_string(silent.port()) +
                                 "/thermavik");
        EXPECT_TRUE(Eventually(
            [&] {
                return monitor.said().find("cannot connect: no answer from the broker") !=
                       std::string::npos;
            },
            25000))
            << monitor.said();
    }
}

// A password that holds '/', '@' and ':' as they stand.
TEST_F(BrokerLinkTest, APasswordInTheUrlIsNotLeftInTheCommandLine) {
    const std::string password = "4711/pw-Zr4@not:for-ps";
    Broker broker(false, "lab", password);
    Subscriber watcher(broker.port(), {}, false, "lab", password);
    Process monitor;
    startLinked(monitor,
                "mqtt://lab:" + password + "@127.0.0.1:" + std::to_string(broker.port()) + "/lab");
    // Connected with it: the password was read, and kept.
    ASSERT_TRUE(watcher.waitFor([](const auto& m) {
        return std::any_of(m.begin(), m.end(),
                           [](const Received& r) { return r.topic.rfind("lab/", 0) == 0; });
    })) << monitor.said();
    const std::string commandLine =
        ReadBytes("/proc/" + std::to_string(monitor.p.processId()) + "/cmdline");
    EXPECT_NE(commandLine.find("mqtt://lab:"), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find(password), std::string::npos) << commandLine;
    EXPECT_EQ(commandLine.find("pw-Zr4"), std::string::npos) << commandLine;
    EXPECT_EQ(monitor.said().find("pw-Zr4"), std::string::npos) << monitor.said();
}

} // namespace
} // namespace thermavik::e2e
