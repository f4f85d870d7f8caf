#pragma once

namespace thermavik::os {

// Whether the MQTT library of this build speaks TLS, so that mqtts:// can be offered. The
// Windows build's libmosquitto has none (mqtt_tls_win.cpp): there is no OpenSSL for MinGW-w64
// to build it with.
bool MqttTlsAvailable();

} // namespace thermavik::os
