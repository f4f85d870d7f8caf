#pragma once

#include "outputs/mqtt_url.h"
#include "platform/mqtt/tls_context.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace thermavik::platform {

// A subscription to a broker over libmosquitto, kept up by a thread of its own: it connects
// (the name lookup included), subscribes to `topics` at every connection, and connects again
// after a loss with the publisher's growing wait. Each message comes to onMessage as a queued
// call on the thread that made the subscriber, never holding it up; a payload larger than
// `mostPayload` comes empty with `tooLarge`, one the broker kept from before the subscription
// (a retained one) with `retained`, and while kMostWaiting messages or kMostWaitingBytes
// wait for the event thread the newer ones are dropped (said once). The retained states of
// thousands of boards arrive at once at each connection: the bounds leave room for them.
class MosquittoSubscriber {
public:
    static constexpr int kMostWaiting = 20'000;
    static constexpr std::size_t kMostWaitingBytes = 32 * 1024 * 1024;

    MosquittoSubscriber(outputs::BrokerAddress address, std::string clientId, std::string caFile,
                        std::vector<std::string> topics, std::size_t mostPayload);
    ~MosquittoSubscriber();
    MosquittoSubscriber(const MosquittoSubscriber&) = delete;
    MosquittoSubscriber& operator=(const MosquittoSubscriber&) = delete;

    // What is wrong with the set-up (a CA file that cannot be used), before any connection.
    const std::string& error() const { return error_; }
    void start();
    // Ends the thread (the destructor waits for it).
    void stop();

    std::function<void(const std::string& topic, const std::string& payload, bool tooLarge,
                       bool retained)>
        onMessage;
    std::function<void()> onConnected;
    std::function<void(const std::string& reason)> onProblem;

private:
    void run();
    std::string attempt();
    void post(std::function<void()> call);
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    outputs::BrokerAddress address_;
    std::string clientId_;
    std::vector<std::string> topics_;
    std::size_t mostPayload_;
    std::string error_;
    std::unique_ptr<TlsContext> tls_;
    mosquitto* mosq_ = nullptr;
    QObject context_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> refused_{false};
    std::atomic<int> waiting_{0};
    std::atomic<std::size_t> waitingBytes_{0};
    std::atomic<bool> saidDropped_{false};
    std::mutex sleepMutex_;
    std::condition_variable wake_;
};

} // namespace thermavik::platform
