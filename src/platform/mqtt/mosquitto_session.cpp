#include "platform/mqtt/mosquitto_session.h"

#include "core/diagnostics.h"
#include "outputs/outbox.h"
#include "platform/mqtt/mosquitto_client.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <string_view>
#include <system_error>
#include <utility>

namespace thermavik::platform {

namespace {
constexpr auto kLoopTimeout = std::chrono::milliseconds(1000);
constexpr int kQos = 1;
// From the end's start, how long the broker has to acknowledge what was published; then the
// goodbye goes whatever is still unacknowledged, and has a moment more to be written: on a
// busy machine the packets still queued before it can take longer than a quarter second, and
// a goodbye cut short leaves the broker sending the will.
constexpr auto kGoodbyeTime = std::chrono::milliseconds(2000);
constexpr auto kDisconnectTime = std::chrono::milliseconds(1000);
// How long the acknowledgements that follow the first are gathered before they are told.
constexpr auto kAckGathering = std::chrono::milliseconds(20);
} // namespace

MosquittoSession::MosquittoSession(outputs::BrokerAddress address, std::string clientId,
                                   std::string caFile)
    : address_(std::move(address)), clientId_(std::move(clientId)),
      brokers_(outputs::Brokers(address_)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId_.c_str(), true, this);
    if (mosq_ == nullptr) {
        error_ = "cannot make an MQTT client: " + MosquittoReason(MOSQ_ERR_ERRNO);
        return;
    }
    if (address_.tls) {
        // The session's own contexts, one a broker for its name: libmosquitto 2.0 refuses to
        // set its own up again at a reconnection that uses the system's certificate store.
        for (const outputs::BrokerHost& b : brokers_) {
            tlsOfEach_.push_back(std::make_unique<TlsContext>(b.host, b.port, caFile));
            if (error_.empty()) {
                error_ = tlsOfEach_.back()->error();
            }
        }
        tls_ = tlsOfEach_.front().get();
    }
    setUp();
}

// Everything the client is told before it connects; again after it was made anew.
void MosquittoSession::setUp() {
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MosquittoSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MosquittoSession::OnDisconnect);
    mosquitto_publish_callback_set(mosq_, &MosquittoSession::OnPublish);
    mosquitto_message_callback_set(mosq_, &MosquittoSession::OnMessage);
    mosquitto_log_callback_set(mosq_, &MosquittoSession::OnLog);
    SetCredentials(mosq_, address_);
    if (tls_ && error_.empty()) {
        error_ = UseTlsContext(mosq_, *tls_);
    }
    if (will_) {
        mosquitto_will_set(mosq_, will_->topic.c_str(), int(will_->payload.size()),
                           will_->payload.data(), kQos, will_->retain);
    }
}

// The client made anew after a broker sent what the monitor never asked for: the library
// would keep such a message (one of QoS 2 across reconnections too) until the broker released
// it. What was handed over and not yet acknowledged goes with it.
void MosquittoSession::renew() {
    std::lock_guard<std::mutex> lock(clientMutex_);
    mosquitto_reinitialise(mosq_, clientId_.c_str(), true, this);
    setUp();
    std::lock_guard<std::mutex> acks(ackMutex_);
    unacknowledged_.clear();
    idOfLibrary_.clear();
    for (const Queued& q : queued_) { // not handed over yet: they go on the next connection
        ++unacknowledged_[q.id];
    }
}

MosquittoSession::~MosquittoSession() {
    stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (mosq_ != nullptr) {
        mosquitto_destroy(mosq_);
    }
    mosquitto_lib_cleanup();
}

void MosquittoSession::start(const outputs::MqttMessage& will) {
    if (mosq_ == nullptr || thread_.joinable() || !error_.empty()) {
        return;
    }
    will_ = will;
    mosquitto_will_set(mosq_, will.topic.c_str(), int(will.payload.size()), will.payload.data(),
                       kQos, will.retain);
    thread_ = std::thread([this] { run(); });
}

int MosquittoSession::publish(const outputs::MqttMessage& m) {
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (mosq_ == nullptr || !linkUp_ || (refused_ && !handOverLocked())) {
        return -1;
    }
    const int id = nextId_;
    nextId_ = outputs::NextSessionId(nextId_);
    if (queued_.empty()) {
        post([this] { handOver(); });
    }
    queued_.push_back({id, m});
    std::lock_guard<std::mutex> acks(ackMutex_);
    acknowledged(id, +1);
    return id;
}

void MosquittoSession::handOver() {
    std::lock_guard<std::mutex> lock(clientMutex_);
    handOverLocked();
}

// What was queued goes to the library in order, under its ids. Without a connection it waits
// for the next (whose start hands it over first, as the library sends again what was in flight
// then); a message the library refuses stays first, and publish() says so until it is taken.
bool MosquittoSession::handOverLocked() {
    if (mosq_ == nullptr || !linkUp_) {
        return queued_.empty();
    }
    // The acknowledgement of a message written at once waits until its id is known.
    std::lock_guard<std::mutex> acks(ackMutex_);
    std::size_t taken = 0;
    for (; taken < queued_.size(); ++taken) {
        const outputs::MqttMessage& m = queued_[taken].message;
        int mid = -1;
        if (mosquitto_publish(mosq_, &mid, m.topic.c_str(), int(m.payload.size()), m.payload.data(),
                              kQos, m.retain) != MOSQ_ERR_SUCCESS) {
            break;
        }
        idOfLibrary_[mid] = queued_[taken].id;
    }
    queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(taken));
    refused_ = !queued_.empty();
    return !refused_;
}

void MosquittoSession::stop() {
    if (stopping_ || mosq_ == nullptr) {
        return;
    }
    handOver(); // the event loop may be over: what it queued goes before the goodbye
    // The thread says goodbye: a disconnection asked from here could overtake what it still
    // has to write.
    stoppedAt_ = Clock::now().time_since_epoch().count();
    stopping_ = true;
    std::lock_guard<std::mutex> lock(sleepMutex_);
    wake_.notify_all();
}

// Under ackMutex_.
void MosquittoSession::acknowledged(int id, int change) {
    if ((unacknowledged_[id] += change) == 0) {
        unacknowledged_.erase(id);
    }
}

std::size_t MosquittoSession::unacknowledged() {
    std::lock_guard<std::mutex> lock(ackMutex_);
    return std::size_t(std::count_if(unacknowledged_.begin(), unacknowledged_.end(),
                                     [](const auto& entry) { return entry.second > 0; }));
}

void MosquittoSession::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

void MosquittoSession::sleepFor(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(sleepMutex_);
    wake_.wait_for(lock, wait, [this] { return stopping_.load(); });
}

// The next broker of the list is tried at once; the wait comes when every one has failed in a
// row. A connection that stayed up counts as the first failure of a new row: one that a broker
// accepts and closes at once keeps counting, so such brokers are tried ever less often.
void MosquittoSession::moveOn(std::size_t& failedInRow, outputs::Backoff& backoff) {
    if (connectedOnce_ && Clock::now() - connectedAt_ >= kSteadyConnection) {
        failedInRow = 0;
    }
    if (++failedInRow >= brokers_.size()) {
        failedInRow = 0;
        sleepFor(backoff.next());
    }
    if (brokers_.size() > 1 && !stopping_) {
        std::lock_guard<std::mutex> lock(clientMutex_);
        useBroker((current_ + 1) % brokers_.size());
    }
}

void MosquittoSession::useBroker(std::size_t index) {
    current_ = index;
    if (!tlsOfEach_.empty()) {
        // It fails only without a client; the context kept then checks for the other name, and
        // the handshake fails and says so.
        tls_ = tlsOfEach_[index].get();
        mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_->context());
    }
}

void MosquittoSession::run() {
    outputs::Backoff backoff(kFirstRetry, kLastRetry, kSteadyConnection);
    std::size_t failedInRow = 0;
    while (!stopping_) {
        connectedOnce_ = false;
        saidWhy_ = false;
        unsolicited_ = false;
        const std::string reason = attempt();
        if (stopping_) {
            break;
        }
        if (connectedOnce_) {
            backoff.connectionLasted(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connectedAt_));
        }
        if (unsolicited_) {
            renew();
            tell("connection dropped: " + reason);
        } else if (!connectedOnce_ && !reason.empty() && !saidWhy_) {
            tell("cannot connect: " + reason);
        }
        moveOn(failedInRow, backoff);
    }
}

void MosquittoSession::tell(const std::string& reason) {
    post([this, reason] {
        if (onDisconnected) {
            onDisconnected(reason);
        }
    });
}

// One connection, from its start until it is lost or the session ends; why it failed.
std::string MosquittoSession::attempt() {
    if (tls_) {
        tls_->clear();
    }
    {
        // Until the broker has answered, what the event thread still takes for a connection
        // hands nothing over: the library would write it before the CONNECT, and a broker
        // closes a connection that starts so.
        std::lock_guard<std::mutex> lock(clientMutex_);
        linkUp_ = false;
    }
    const outputs::BrokerHost& broker = brokers_[current_];
    int rc = mosquitto_connect_async(mosq_, broker.host.c_str(), broker.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        return failure(rc);
    }
    const auto answerBy = Clock::now() + kAnswerTime;
    while (true) {
        if (tls_ && !tls_->failure().empty()) {
            return tls_->failure();
        }
        if (stopping_) {
            // A CONNECT the broker may have taken already carries the will: wait for its answer
            // and say goodbye, or a socket closed without one makes the broker send the will.
            if (connectedOnce_ || serveUntil(std::min(answerBy, stoppedAt() + kGoodbyeTime),
                                             [this] { return connectedOnce_.load(); })) {
                goodbye();
            }
            return {};
        }
        if (!connectedOnce_ && Clock::now() >= answerBy) {
            return "no answer from the broker in " +
                   std::to_string(std::chrono::seconds(kAnswerTime).count()) + " s";
        }
        rc = mosquitto_loop(mosq_, int(kLoopTimeout.count()), 1);
        if (unsolicited_) {
            return "the broker sent a message, and the monitor subscribes to none";
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            return failure(rc);
        }
    }
}

std::string MosquittoSession::failure(int rc) const {
    if (tls_ && !tls_->failure().empty()) {
        return tls_->failure();
    }
    return MosquittoReason(rc);
}

// Serves the connection until `done` holds (true), or it is lost or the deadline passes.
bool MosquittoSession::serveUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || mosquitto_loop(mosq_, int(std::min(left, kLoopTimeout).count()),
                                                1) != MOSQ_ERR_SUCCESS) {
            return done();
        }
    }
    return true;
}

MosquittoSession::Clock::time_point MosquittoSession::stoppedAt() const {
    return Clock::time_point(Clock::duration(stoppedAt_.load()));
}

void MosquittoSession::goodbye() {
    if (!serveUntil(stoppedAt() + kGoodbyeTime, [this] { return unacknowledged() == 0; })) {
        core::Report("mqtt " + outputs::Redacted(address_) + ": " +
                     std::to_string(unacknowledged()) +
                     " messages were not acknowledged by the broker before the end");
    }
    if (mosquitto_disconnect(mosq_) == MOSQ_ERR_SUCCESS) {
        // Written, the goodbye closes the socket.
        serveUntil(Clock::now() + kDisconnectTime, [this] { return mosquitto_socket(mosq_) < 0; });
    }
}

void MosquittoSession::OnConnect(mosquitto*, void* self, int rc) {
    auto* session = static_cast<MosquittoSession*>(self);
    if (rc != 0) {
        const std::string reason =
            std::string("the broker refused: ") + mosquitto_connack_string(rc);
        session->saidWhy_ = true;
        session->post([session, reason] {
            if (session->onDisconnected) {
                session->onDisconnected(reason);
            }
        });
        return;
    }
    session->connectedOnce_ = true;
    session->linkUp_ = true;
    session->connectedAt_ = Clock::now();
    session->sayMove();
    session->handOver(); // what waited for a connection goes first
    session->post([session] {
        if (session->onConnected) {
            session->onConnected();
        }
    });
}

// A connection made to another broker than the last one.
void MosquittoSession::sayMove() {
    const std::optional<std::size_t> last = std::exchange(lastConnected_, current_);
    if (!last || *last == current_) {
        return;
    }
    const std::string line = "mqtt " + outputs::Redacted(address_) + ": moved from " +
                             outputs::Endpoint(brokers_[*last]) + " to " +
                             outputs::Endpoint(brokers_[current_]);
    post([line] { core::Report(line); });
}

void MosquittoSession::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* session = static_cast<MosquittoSession*>(self);
    if (rc == 0 || !session->connectedOnce_ || session->unsolicited_) {
        return; // our own goodbye, or a connection that never was or was dropped (said by run)
    }
    const std::string reason = "connection lost: " + session->failure(rc);
    session->post([session, reason] {
        if (session->onDisconnected) {
            session->onDisconnected(reason);
        }
    });
}

// The acknowledgements that come within a moment of the first are told in one call: the
// broker answers each message on its own, and the event thread would wake for each.
void MosquittoSession::OnPublish(mosquitto*, void* self, int mid) {
    auto* session = static_cast<MosquittoSession*>(self);
    std::lock_guard<std::mutex> lock(session->ackMutex_);
    const auto it = session->idOfLibrary_.find(mid);
    if (it == session->idOfLibrary_.end()) {
        return; // handed over before the client was made anew
    }
    const int id = it->second;
    session->idOfLibrary_.erase(it);
    session->acknowledged(id, -1);
    if (session->delivered_.empty()) {
        session->post([session] {
            QTimer::singleShot(kAckGathering, &session->context_,
                               [session] { session->tellDelivered(); });
        });
    }
    session->delivered_.push_back(id);
}

void MosquittoSession::tellDelivered() {
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(ackMutex_);
        ids.swap(delivered_);
    }
    for (const int id : ids) {
        if (onDelivered) {
            onDelivered(id);
        }
    }
}

// Whatever the broker publishes to a client that subscribed to nothing is dropped with its
// connection, closed when the client is made anew. The library's log names each PUBLISH as it
// arrives, before it keeps one of QoS 2 waiting for its release (which the message callback
// would only see then); the callback catches the rest. Both only mark it: the log's callback
// runs under a lock that a disconnection would take again.
void MosquittoSession::Unsolicited(mosquitto*, void* self) {
    static_cast<MosquittoSession*>(self)->unsolicited_ = true;
}

void MosquittoSession::OnMessage(mosquitto* mosq, void* self, const mosquitto_message*) {
    Unsolicited(mosq, self);
}

void MosquittoSession::OnLog(mosquitto* mosq, void* self, int level, const char* text) {
    constexpr std::string_view kReceived = " received PUBLISH ";
    if (level == MOSQ_LOG_DEBUG && text != nullptr &&
        std::string_view(text).find(kReceived) != std::string_view::npos) {
        Unsolicited(mosq, self);
    }
}

} // namespace thermavik::platform
