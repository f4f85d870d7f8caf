#include "os/mqtt_tls.h"

namespace thermavik::os {

// The system's libmosquitto, built with OpenSSL.
bool MqttTlsAvailable() {
    return true;
}

} // namespace thermavik::os
