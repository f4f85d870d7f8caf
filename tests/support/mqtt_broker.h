#pragma once

// Debian's mosquitto broker on a free port of 127.0.0.1 (and on a second one with TLS when
// asked), started and stopped by the test, and a subscriber that keeps every message it gets.

#include "support/monitor_fixture.h"
#include "support/polling.h"
#include "support/test_certificates.h"

#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace thermavik::testing {

inline int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(s);
        return 0;
    }
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The broker's program: the one on PATH, else where Debian installs it (/usr/sbin), which the
// PATH of a user who is not root often leaves out.
inline QString BrokerProgram() {
    if (const QString onPath = QStandardPaths::findExecutable("mosquitto"); !onPath.isEmpty()) {
        return onPath;
    }
    const QString installed =
        QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    return installed.isEmpty() ? QString("mosquitto") : installed;
}

class Broker {
public:
    // With `persistent` the broker keeps sessions and queued messages across a restart. With
    // a user and password it lets in no one else.
    explicit Broker(bool persistent = false, const std::string& user = {},
                    const std::string& password = {})
        : port_(FreePort()) {
        configure(persistent, user, password, "");
    }
    // A broker with a TLS listener on tlsPort() too, showing the certificate given; the plain
    // one stays for the test's own clients.
    explicit Broker(const TlsFiles& tls) : port_(FreePort()) {
        do {
            tlsPort_ = FreePort();
        } while (tlsPort_ == port_);
        configure(false, {}, {},
                  "listener " + std::to_string(tlsPort_) + " 127.0.0.1\ncafile " + tls.ca +
                      "\ncertfile " + tls.certificate + "\nkeyfile " + tls.key + "\n");
    }
    ~Broker() { stop(); }

    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    std::string url(const std::string& prefix = "thermavik") const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
    }
    std::string tlsUrl(const std::string& host = "127.0.0.1") const {
        return "mqtts://" + host + ":" + std::to_string(tlsPort_) + "/thermavik";
    }
    // What the broker logged so far (connections and disconnections among it).
    std::string log() const { return ReadBytes(dir_.path() / "mosquitto.log"); }

    void start() {
        process_.setProgram(BrokerProgram());
        process_.setArguments(
            {"-c", QString::fromStdString((dir_.path() / "mosquitto.conf").string())});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            ADD_FAILURE() << "cannot start " << process_.program().toStdString() << ": "
                          << process_.errorString().toStdString();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const auto listening = [this] {
            return Accepts(port_) && (!tlsPort_ || Accepts(tlsPort_));
        };
        while (!listening() && clock.elapsed() < 10000) {
            QThread::msleep(20);
        }
        EXPECT_TRUE(listening()) << "mosquitto does not listen on " << port_ << ": "
                                 << (process_.waitForReadyRead(1000),
                                     process_.readAll().toStdString());
    }
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(5000);
        }
    }
    qint64 pid() const { return process_.processId(); }

private:
    // The plain listener first: the settings of a listener follow its line.
    void configure(bool persistent, const std::string& user, const std::string& password,
                   const std::string& more) {
        std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\n";
        if (::geteuid() == 0) {
            conf += "user root\n"; // else it becomes "mosquitto" and cannot read its folder
        }
        if (user.empty()) {
            conf += "allow_anonymous true\n";
        } else {
            const auto passwords = dir_.path() / "passwords";
            EXPECT_EQ(
                QProcess::execute("mosquitto_passwd",
                                  {"-c", "-b", QString::fromStdString(passwords.string()),
                                   QString::fromStdString(user), QString::fromStdString(password)}),
                0);
            conf += "allow_anonymous false\npassword_file " + passwords.string() + "\n";
        }
        conf += persistent ? "persistence true\npersistence_location " + dir_.path().string() +
                                 "/\nautosave_interval 0\n"
                           : std::string("persistence false\n");
        conf += "log_dest stderr\nlog_dest file " + (dir_.path() / "mosquitto.log").string() + "\n";
        WriteBytes(dir_.path() / "mosquitto.conf", conf + more);
        start();
    }

    TempDir dir_;
    int port_;
    int tlsPort_ = 0;
    QProcess process_;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retain;
};

// Subscribes to everything (QoS 1) and keeps what arrives. With a client id and
// `persistent`, the broker keeps its session while it is away.
class Subscriber {
public:
    explicit Subscriber(int port, const std::string& clientId = {}, bool persistent = false,
                        const std::string& user = {}, const std::string& password = {}) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), !persistent, this);
        if (!user.empty()) {
            mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
        }
        mosquitto_message_callback_set(
            mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
                auto* s = static_cast<Subscriber*>(self);
                std::lock_guard<std::mutex> lock(s->mutex_);
                s->messages_.push_back(
                    {m->topic,
                     std::string(static_cast<const char*>(m->payload), std::size_t(m->payloadlen)),
                     m->retain});
            });
        mosquitto_connect_callback_set(mosq_, [](mosquitto* mosq, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(mosq, nullptr, "#", 1);
            }
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            static_cast<Subscriber*>(self)->subscribed_ = true;
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        mosquitto_loop_start(mosq_);
        EXPECT_TRUE(Eventually([this] { return subscribed_.load(); }, 10000))
            << "the subscriber did not get its subscription";
    }
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }

    // Publishes at QoS 1. Subscribed to everything, it gets the message back once the broker
    // has handled all that came before.
    void publish(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1,
                          retain);
    }

    std::vector<Received> messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    std::vector<Received> on(const std::string& topic) const {
        std::vector<Received> found;
        for (const Received& r : messages()) {
            if (r.topic == topic) {
                found.push_back(r);
            }
        }
        return found;
    }
    // Waits until the predicate holds for what has arrived; false at the deadline.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& holds,
                 int deadlineMs = 20000) const {
        return Eventually([&] { return holds(messages()); }, deadlineMs);
    }

private:
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Received> messages_;
    std::atomic<bool> subscribed_{false};
};

} // namespace thermavik::testing
