#pragma once

// What the broker clients (the monitor's session and the wall's subscriber) share: how long they
// wait, and how they say why libmosquitto failed.

#include "outputs/mqtt_url.h"

#include <chrono>
#include <string>

struct mosquitto;

namespace thermavik::platform {

class TlsContext;

inline constexpr int kKeepAliveSeconds = 30;
// The waits between attempts: from the first to the last, doubled each time.
inline constexpr auto kFirstRetry = std::chrono::milliseconds(500);
inline constexpr auto kLastRetry = std::chrono::milliseconds(30000);
// A connection that stayed up this long was a working one: the next wait starts short again.
inline constexpr auto kSteadyConnection = std::chrono::milliseconds(30000);
// A broker that has not finished the TLS handshake and answered the connection in this time is
// taken for one that will not: the attempt ends and the next one comes after the backoff.
inline constexpr auto kAnswerTime = std::chrono::seconds(10);

// Why a libmosquitto call failed, in words (the system's, for an error of the system's).
std::string MosquittoReason(int rc);

// Gives the client the address's user and password, where it names either.
void SetCredentials(mosquitto* client, const outputs::BrokerAddress& address);

// Gives the client the TLS context to connect with; why it could not, or empty.
std::string UseTlsContext(mosquitto* client, TlsContext& tls);

} // namespace thermavik::platform
