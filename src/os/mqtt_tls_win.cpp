#include "os/mqtt_tls.h"

namespace thermavik::os {

// The libmosquitto cross-built for Windows (tools/windows-mosquitto), plain mqtt:// only.
bool MqttTlsAvailable() {
    return false;
}

} // namespace thermavik::os
