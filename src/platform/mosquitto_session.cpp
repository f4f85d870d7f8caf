#include "platform/mosquitto_session.h"

#include "outputs/outbox.h"

#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <system_error>

namespace thermavik::platform {

namespace {
constexpr int kKeepAliveSeconds = 30;
constexpr int kLoopTimeoutMs = 1000;
constexpr int kQos = 1;
constexpr auto kFirstRetry = std::chrono::milliseconds(500);
constexpr auto kLastRetry = std::chrono::milliseconds(30000);
// How long the goodbye may take at the end before the socket is simply closed.
constexpr auto kGoodbyeTime = std::chrono::milliseconds(2000);

std::string Reason(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::error_code(errno, std::generic_category()).message();
    }
    return mosquitto_strerror(rc);
}
} // namespace

MosquittoSession::MosquittoSession(outputs::BrokerAddress address, std::string clientId,
                                   std::string caFile)
    : address_(std::move(address)) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.c_str(), true, this);
    if (mosq_ == nullptr) {
        error_ = "cannot make an MQTT client: " + Reason(MOSQ_ERR_ERRNO);
        return;
    }
    mosquitto_threaded_set(mosq_, true);
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MosquittoSession::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MosquittoSession::OnDisconnect);
    mosquitto_publish_callback_set(mosq_, &MosquittoSession::OnPublish);
    if (!address_.user.empty() || address_.password) {
        const char* password = address_.password ? address_.password->c_str() : nullptr;
        mosquitto_username_pw_set(mosq_, address_.user.c_str(), password);
    }
    if (address_.tls) {
        const char* ca = caFile.empty() ? nullptr : caFile.c_str();
        // Without --mqtt-ca the system's certificate authorities are used.
        const int rc = ca != nullptr
                           ? mosquitto_tls_set(mosq_, ca, nullptr, nullptr, nullptr, nullptr)
                           : mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            error_ = "cannot use the certificate authority " + caFile + ": " + Reason(rc);
        }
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
    mosquitto_will_set(mosq_, will.topic.c_str(), int(will.payload.size()), will.payload.data(),
                       kQos, will.retain);
    thread_ = std::thread([this] { run(); });
}

int MosquittoSession::publish(const outputs::MqttMessage& m) {
    int id = -1;
    if (mosq_ == nullptr ||
        mosquitto_publish(mosq_, &id, m.topic.c_str(), int(m.payload.size()), m.payload.data(),
                          kQos, m.retain) != MOSQ_ERR_SUCCESS) {
        return -1;
    }
    return id;
}

void MosquittoSession::stop() {
    if (stopping_.exchange(true) || mosq_ == nullptr) {
        return;
    }
    // The goodbye is queued after what was published, and the thread writes both before it
    // ends; the broker then keeps the will to itself.
    (void)mosquitto_disconnect(mosq_);
    std::lock_guard<std::mutex> lock(sleepMutex_);
    wake_.notify_all();
}

void MosquittoSession::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

void MosquittoSession::sleepFor(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(sleepMutex_);
    wake_.wait_for(lock, wait, [this] { return stopping_.load(); });
}

void MosquittoSession::run() {
    outputs::Backoff backoff(kFirstRetry, kLastRetry);
    while (!stopping_) {
        connectedOnce_ = false;
        saidWhy_ = false;
        int rc =
            mosquitto_connect_async(mosq_, address_.host.c_str(), address_.port, kKeepAliveSeconds);
        std::string reason = rc == MOSQ_ERR_SUCCESS ? std::string() : Reason(rc);
        if (rc == MOSQ_ERR_SUCCESS) {
            auto goodbyeBy = std::chrono::steady_clock::time_point::max();
            while (true) {
                rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
                if (rc != MOSQ_ERR_SUCCESS) {
                    reason = Reason(rc);
                    break;
                }
                if (stopping_) {
                    const auto now = std::chrono::steady_clock::now();
                    if (goodbyeBy == std::chrono::steady_clock::time_point::max()) {
                        goodbyeBy = now + kGoodbyeTime;
                    }
                    if (!mosquitto_want_write(mosq_) || now >= goodbyeBy) {
                        break;
                    }
                }
            }
        }
        if (stopping_) {
            break;
        }
        if (connectedOnce_) {
            backoff.reset();
        } else if (!reason.empty() && !saidWhy_) {
            post([this, reason] {
                if (onDisconnected) {
                    onDisconnected("cannot connect: " + reason);
                }
            });
        }
        sleepFor(backoff.next());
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
    session->post([session] {
        if (session->onConnected) {
            session->onConnected();
        }
    });
}

void MosquittoSession::OnDisconnect(mosquitto*, void* self, int rc) {
    auto* session = static_cast<MosquittoSession*>(self);
    if (rc == 0 || !session->connectedOnce_) {
        return; // our own goodbye, or a connection that never was (said by run)
    }
    const std::string reason = "connection lost: " + Reason(rc);
    session->post([session, reason] {
        if (session->onDisconnected) {
            session->onDisconnected(reason);
        }
    });
}

void MosquittoSession::OnPublish(mosquitto*, void* self, int mid) {
    auto* session = static_cast<MosquittoSession*>(self);
    session->post([session, mid] {
        if (session->onDelivered) {
            session->onDelivered(mid);
        }
    });
}

} // namespace thermavik::platform
