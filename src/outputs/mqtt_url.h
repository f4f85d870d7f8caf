#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// User and password may be percent-encoded ("%40" for "@", "%25" for "%"). The user part ends
// at the last '@' of the URL, so a password may also hold '/', ':' and '@' as they stand (and
// a topic prefix holds no '@'). The error never holds the user part.
ParsedBrokerAddress ParseBrokerUrl(const std::string& url);

// Where the parts of "scheme://user:password@host..." are, as offsets into the URL.
struct UrlParts {
    bool hasUser = false;
    bool hasPassword = false;
    std::size_t userStart = 0;
    std::size_t userEnd = 0;
    std::size_t passwordStart = 0;
    std::size_t passwordEnd = 0;
    std::size_t hostStart = 0; // after the scheme's "://" and the user part
};
UrlParts SplitBrokerUrl(std::string_view url);

// The URL for messages, everything from "://" to the last '@' shown as "***".
std::string HiddenCredentials(std::string_view url);

// The address for messages: the password, wherever it came from, shows as "***".
std::string Redacted(const BrokerAddress& address);

} // namespace thermavik::outputs
