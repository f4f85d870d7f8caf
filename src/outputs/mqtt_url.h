#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::outputs {

struct BrokerHost {
    std::string host;
    int port = 0;
    bool operator==(const BrokerHost&) const = default;
};

// Where to publish: mqtt://[user[:password]@]host[:port][,host[:port]...][/prefix], or
// mqtts:// for TLS. One user and password serve every broker of the list.
struct BrokerAddress {
    bool tls = false;
    std::string user;
    std::optional<std::string> password;
    std::string host; // the first broker of the list
    int port = 0;
    std::vector<BrokerHost> others;   // the brokers after the first, in the URL's order
    std::string prefix = "thermavik"; // the first levels of every topic of the monitor's own
};

constexpr std::size_t kMaxBrokers = 16;

// Every broker of the address, the first one first.
std::vector<BrokerHost> Brokers(const BrokerAddress& address);

// "host:port", or "[v6]:port", for messages.
std::string Endpoint(const BrokerHost& broker);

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
