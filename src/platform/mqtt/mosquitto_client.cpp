#include "platform/mqtt/mosquitto_client.h"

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

} // namespace thermavik::platform
