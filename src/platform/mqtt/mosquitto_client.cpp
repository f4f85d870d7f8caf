#include "platform/mqtt/mosquitto_client.h"

#include "platform/mqtt/tls_context.h"

#include <mosquitto.h>

#include <cerrno>
#include <system_error>

namespace thermavik::platform {

std::string MosquittoReason(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::error_code(errno, std::generic_category()).message();
    }
    if (rc == MOSQ_ERR_KEEPALIVE) {
        return "no answer from the broker within the keep-alive (" +
               std::to_string(kKeepAliveSeconds) + " s)";
    }
    return mosquitto_strerror(rc);
}

void SetCredentials(mosquitto* client, const outputs::BrokerAddress& address) {
    if (!address.user.empty() || address.password) {
        const char* password = address.password ? address.password->c_str() : nullptr;
        mosquitto_username_pw_set(client, address.user.c_str(), password);
    }
}

std::string UseTlsContext(mosquitto* client, TlsContext& tls) {
    mosquitto_int_option(client, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
    if (const int rc = mosquitto_void_option(client, MOSQ_OPT_SSL_CTX, tls.context());
        rc != MOSQ_ERR_SUCCESS) {
        return "cannot use TLS: " + MosquittoReason(rc);
    }
    return {};
}

} // namespace thermavik::platform
