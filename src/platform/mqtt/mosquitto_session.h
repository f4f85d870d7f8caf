#pragma once

#include "outputs/broker_session.h"
#include "outputs/mqtt_url.h"
#include "platform/mqtt/tls_context.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace thermavik::outputs {
class Backoff;
}

struct mosquitto;
struct mosquitto_message;

namespace thermavik::platform {

// A broker session over libmosquitto. A thread of its own connects (the name lookup
// included), reads and writes; publish() only queues: what one handler of the event thread
// publishes goes to the library together once the handler is over, so that the thread wakes
// and writes once for all of it, not once a message. What the thread learns (connected, lost,
// delivered) comes back as queued calls on the thread that made the session. At the end the
// thread waits, for a moment at most, until the broker has acknowledged what was published,
// then says goodbye, so the broker keeps the will to itself. A broker that publishes anything
// to the monitor (which subscribes to nothing) loses its connection, and the client is made
// anew so that nothing of it is kept. With a list of brokers the session uses the first that
// answers, and moves on to the next in turn when one is lost or cannot be reached; the waits
// grow only once every broker has failed in a row.
class MosquittoSession : public outputs::BrokerSession {
public:
    MosquittoSession(outputs::BrokerAddress address, std::string clientId, std::string caFile);
    ~MosquittoSession() override;
    MosquittoSession(const MosquittoSession&) = delete;
    MosquittoSession& operator=(const MosquittoSession&) = delete;

    // What is wrong with the set-up (a CA file that cannot be used), before any connection.
    const std::string& error() const { return error_; }

    void start(const outputs::MqttMessage& will) override;
    int publish(const outputs::MqttMessage& message) override;
    void stop() override;

private:
    using Clock = std::chrono::steady_clock;

    void setUp();
    void useBroker(std::size_t index);
    void moveOn(std::size_t& failedInRow, outputs::Backoff& backoff);
    void renew();
    void run();
    void tell(const std::string& reason);
    std::string attempt();
    std::string failure(int rc) const;
    Clock::time_point stoppedAt() const; // when stop() was asked
    void goodbye();
    void sayMove();
    bool serveUntil(Clock::time_point deadline, const std::function<bool()>& done);
    std::size_t unacknowledged();
    void acknowledged(int id, int change);
    void handOver();
    void tellDelivered();
    bool handOverLocked();
    void post(std::function<void()> call);
    void sleepFor(std::chrono::milliseconds wait);
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message*);
    static void OnLog(mosquitto*, void* self, int level, const char* text);
    static void Unsolicited(mosquitto*, void* self);

    outputs::BrokerAddress address_;
    std::string clientId_;
    std::optional<outputs::MqttMessage> will_;
    std::string error_;
    std::vector<outputs::BrokerHost> brokers_;
    std::size_t current_ = 0;                            // of the session's thread only
    std::optional<std::size_t> lastConnected_;           // of the session's thread only
    std::vector<std::unique_ptr<TlsContext>> tlsOfEach_; // for mqtts://; outlive mosq_
    TlsContext* tls_ = nullptr;                          // the current broker's
    mosquitto* mosq_ = nullptr;
    QObject context_; // the calls back run on its thread, and die with it
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<Clock::rep> stoppedAt_{0};
    std::atomic<bool> connectedOnce_{false};
    std::atomic<bool> linkUp_{false};      // the broker has answered this attempt's CONNECT
    std::atomic<bool> saidWhy_{false};     // the broker's refusal was passed on already
    std::atomic<bool> unsolicited_{false}; // the broker published to the monitor
    Clock::time_point connectedAt_;        // of the session's thread only
    std::mutex clientMutex_;               // publish() against the client made anew
    std::mutex sleepMutex_; // only for waking the thread from its wait between attempts
    std::condition_variable wake_;
    // Per message id, how many publications still wait for the broker's acknowledgement; the
    // acknowledgement may come before publish() has learnt the id.
    std::mutex ackMutex_;
    std::map<int, int> unacknowledged_;
    // Published and not yet handed to the library, under the session's own ids (under
    // clientMutex_); the library's message ids, the session's id of each (under ackMutex_).
    struct Queued {
        int id;
        outputs::MqttMessage message;
    };
    std::vector<Queued> queued_;
    int nextId_ = 1;
    std::map<int, int> idOfLibrary_;
    std::vector<int> delivered_; // acknowledged, not yet told (under ackMutex_)
    bool refused_ = false;       // the library refused the first of queued_ (under clientMutex_)
};

} // namespace thermavik::platform
