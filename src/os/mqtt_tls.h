#pragma once

#include "os/regular_file.h"

namespace thermavik::os {

// The certificate authorities --mqtt-ca names, a PEM bundle: at most a few hundred
// certificates (the system's whole store is about 200 KiB).
inline constexpr FileRules kCaBundle{4 << 20, "larger than 4 MiB, more than a certificate bundle"};

// Whether the MQTT library of this build speaks TLS, so that mqtts:// can be offered. The
// Windows build's libmosquitto has none (mqtt_tls_win.cpp): there is no OpenSSL for MinGW-w64
// to build it with.
bool MqttTlsAvailable();

} // namespace thermavik::os
