/*
 * Keeps one MQTT subscription alive on a worker thread and hands what arrives to the event thread.
 * run() repeats attempt(), which drives libmosquitto's loop, and the static callbacks run inside
 * that loop on the same worker. They reach the owner's handlers only through post(), so handlers
 * run on the thread context_ belongs to. The two threads share atomics: the worker adds to the
 * waiting counters, and the event thread takes off as it delivers.
 */
#include "platform/mqtt/mosquitto_subscriber.h"

#include "outputs/outbox.h"
#include "platform/mqtt/mosquitto_client.h"

#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <mosquitto.h>
#include <system_error>

namespace thermavik::platform {

namespace {
// The longest one loop pass waits for traffic, and so roughly how late a stop or a missed answer
// is noticed.
constexpr int kLoopTimeoutMs = 500;
// A viewer's subscription: a state missed is refreshed within seconds, and at QoS 1 a broker
// keeps only so many messages in flight for a client (mosquitto: 1,000 by default), so the
// retained states of more boards than that, all sent at the subscription, would be cut short.
constexpr int kQos = 0;
} // namespace

MosquittoSubscriber::MosquittoSubscriber(outputs::BrokerAddress address, std::string clientId,
                                         std::string caFile, std::vector<std::string> topics,
                                         std::size_t mostPayload)
    : address_(std::move(address)), clientId_(std::move(clientId)), topics_(std::move(topics)),
      mostPayload_(mostPayload) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId_.c_str(), true, this);
    if (mosq_ == nullptr) {
        error_ = "cannot make an MQTT client: " + MosquittoReason(MOSQ_ERR_ERRNO);
        return;
    }
    // Tells libmosquitto that other threads are in play, since the loop runs on our own thread and
    // not on one it started.
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MosquittoSubscriber::OnConnect);
    mosquitto_message_callback_set(mosq_, &MosquittoSubscriber::OnMessage);
    SetCredentials(mosq_, address_);
    if (address_.tls) {
        tls_ = std::make_unique<TlsContext>(address_.host, address_.port, caFile);
        error_ = tls_->error();
        if (error_.empty()) {
            error_ = UseTlsContext(mosq_, *tls_);
        }
    }
}

MosquittoSubscriber::~MosquittoSubscriber() {
    // The worker must be joined before the client it loops on is destroyed. Calls still queued are
    // discarded with context_, so none runs on a dead subscriber.
    stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (mosq_ != nullptr) {
        mosquitto_destroy(mosq_);
    }
    mosquitto_lib_cleanup();
}

void MosquittoSubscriber::start() {
    // Works once: after stop() the thread stays joinable and stopping_ stays set, so a second
    // start does nothing.
    if (mosq_ != nullptr && error_.empty() && !thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

void MosquittoSubscriber::stop() {
    stopping_ = true;
    // Taking the mutex after setting the flag closes the gap between run() testing the flag and
    // falling asleep, where a notification would be lost.
    std::lock_guard<std::mutex> lock(sleepMutex_);
    wake_.notify_all();
}

void MosquittoSubscriber::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

void MosquittoSubscriber::run() {
    outputs::Backoff backoff(kFirstRetry, kLastRetry, kSteadyConnection);
    while (!stopping_) {
        connected_ = false;
        refused_ = false;
        const auto began = std::chrono::steady_clock::now();
        const std::string reason = attempt();
        if (stopping_) {
            break;
        }
        // Only an attempt the broker accepted counts as a connection that lasted; its time
        // includes the connecting.
        if (connected_) {
            backoff.connectionLasted(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - began));
        }
        if (!reason.empty()) {
            post([this, reason] {
                if (onProblem) {
                    onProblem(reason);
                }
            });
        }
        std::unique_lock<std::mutex> lock(sleepMutex_);
        wake_.wait_for(lock, backoff.next(), [this] { return stopping_.load(); });
    }
}

// One connection, from its start until it is lost or the subscriber ends; why it ended.
std::string MosquittoSubscriber::attempt() {
    if (tls_) {
        tls_->clear();
    }
    int rc =
        mosquitto_connect_async(mosq_, address_.host.c_str(), address_.port, kKeepAliveSeconds);
    // Counted from the return of the connect call, and dropped once the broker has accepted us.
    const auto answerBy = std::chrono::steady_clock::now() + kAnswerTime;
    while (rc == MOSQ_ERR_SUCCESS && !stopping_ && !refused_) {
        if (!connected_ && std::chrono::steady_clock::now() >= answerBy) {
            return "cannot connect: no answer from the broker in " +
                   std::to_string(std::chrono::seconds(kAnswerTime).count()) + " s";
        }
        rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
    }
    if (stopping_) {
        mosquitto_disconnect(mosq_);
        return {};
    }
    // The most specific reason wins: an expired certificate reads "cannot connect: certificate
    // verify failed: ...", not the loop's general code.
    const std::string why = tls_ && !tls_->failure().empty() ? tls_->failure()
                            : refused_                       ? std::string("the broker refused")
                                                             : MosquittoReason(rc);
    mosquitto_disconnect(mosq_);
    return (connected_ ? "connection lost: " : "cannot connect: ") + why;
}

void MosquittoSubscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
    auto* s = static_cast<MosquittoSubscriber*>(self);
    if (rc != 0) {
        s->refused_ = true;
        return;
    }
    s->connected_ = true;
    // The client asks for a clean session, so the broker forgets its topics between connections.
    for (const std::string& topic : s->topics_) {
        mosquitto_subscribe(mosq, nullptr, topic.c_str(), kQos);
    }
    s->post([s] {
        if (s->onConnected) {
            s->onConnected();
        }
    });
}

void MosquittoSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<MosquittoSubscriber*>(self);
    if (m == nullptr || m->topic == nullptr || m->payloadlen < 0) {
        return;
    }
    // Tested before adding, so bytes may pass the bound by one message, while the 20,001st waiting
    // message is dropped.
    if (s->waiting_.load() >= kMostWaiting || s->waitingBytes_.load() >= kMostWaitingBytes) {
        if (!s->saidDropped_.exchange(true)) {
            s->post([s] {
                if (s->onProblem) {
                    s->onProblem("messages come faster than the wall can take them; some "
                                 "are dropped");
                }
            });
        }
        return;
    }
    const bool tooLarge = std::size_t(m->payloadlen) > s->mostPayload_;
    // Copied because libmosquitto frees the message when this callback returns.
    std::string payload =
        tooLarge ? std::string()
                 : std::string(static_cast<const char*>(m->payload), std::size_t(m->payloadlen));
    std::string topic(m->topic);
    // Set on the messages a subscription finds kept, not on the live ones it is sent after.
    const bool retained = m->retain;
    const std::size_t bytes = topic.size() + payload.size();
    // Counted before posting, or the event thread could subtract first and wrap the unsigned byte
    // count. A 10-byte topic with a 200-byte payload adds 210 and later takes off the same 210.
    ++s->waiting_;
    s->waitingBytes_ += bytes;
    s->post([s, topic = std::move(topic), payload = std::move(payload), tooLarge, retained, bytes] {
        --s->waiting_;
        s->waitingBytes_ -= bytes;
        if (s->onMessage) {
            s->onMessage(topic, payload, tooLarge, retained);
        }
    });
}

} // namespace thermavik::platform
