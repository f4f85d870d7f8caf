#pragma once

#include <optional>
#include <string>

namespace thermavik::outputs {

// Where to publish: mqtt://[user[:password]@]host[:port][/prefix], or mqtts:// for TLS.
struct BrokerAddress {
    bool tls = false;
    std::string user;
    std::optional<std::string> password;
    std::string host;
    int port = 0;
    std::string prefix = "thermavik"; // the first levels of every topic of the monitor's own
};

struct ParsedBrokerAddress {
    BrokerAddress address;
    std::string error; // empty when the URL was understood
};

// User and password may be percent-encoded ("%40" for "@"). The error never holds the
// password.
ParsedBrokerAddress ParseBrokerUrl(const std::string& url);

// The address for messages: the password, wherever it came from, shows as "***".
std::string Redacted(const BrokerAddress& address);

} // namespace thermavik::outputs
