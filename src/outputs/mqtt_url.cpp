#include "outputs/mqtt_url.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace thermavik::outputs {

namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

UrlParts SplitBrokerUrl(std::string_view url) {
    UrlParts parts;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return parts;
    }
    const std::size_t start = scheme + 3;
    parts.hostStart = start;
    // The host and what follows never hold an '@': the user part ends at the last one, so a
    // password may hold '/', ':' and '@' as they stand.
    const std::size_t at = url.rfind('@');
    if (at == std::string_view::npos || at < start) {
        return parts;
    }
    parts.hasUser = true;
    parts.userStart = start;
    parts.userEnd = at;
    parts.hostStart = at + 1;
    if (const std::size_t colon = url.find(':', start); colon < at) {
        parts.userEnd = colon;
        parts.hasPassword = true;
        parts.passwordStart = colon + 1;
        parts.passwordEnd = at;
    }
    return parts;
}

std::string HiddenCredentials(std::string_view url) {
    const UrlParts parts = SplitBrokerUrl(url);
    if (!parts.hasUser) {
        return std::string(url);
    }
    return std::string(url.substr(0, parts.userStart)) + "***@" +
           std::string(url.substr(parts.hostStart));
}

namespace {

// Reads user and password; an error never holds either.
std::string ReadCredentials(std::string_view url, const UrlParts& parts, BrokerAddress& a) {
    const auto user = PercentDecoded(url.substr(parts.userStart, parts.userEnd - parts.userStart));
    if (!user) {
        return "the user name has a bad %-escape";
    }
    a.user = *user;
    if (parts.hasPassword) {
        a.password = PercentDecoded(
            url.substr(parts.passwordStart, parts.passwordEnd - parts.passwordStart));
        if (!a.password) {
            return "the password has a bad %-escape (write % itself as %25)";
        }
    }
    return {};
}

std::string ReadPrefix(std::string_view prefix, BrokerAddress& a) {
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.remove_suffix(1);
    }
    if (prefix.find_first_of("+#") != std::string_view::npos ||
        prefix.find("//") != std::string_view::npos) {
        return "the topic prefix \"" + std::string(prefix) +
               "\" may hold neither + nor # nor an empty level";
    }
    if (!prefix.empty()) {
        a.prefix = prefix;
    }
    return {};
}

std::string ReadHostAndPort(std::string_view authority, bool tls, BrokerHost& b) {
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') { // [::1]:1883
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return "an IPv6 address needs its closing ]";
        }
        b.host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return "unexpected text after the host";
            }
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        b.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (b.host.empty()) {
        return "the URL names no host";
    }
    b.port = tls ? kTlsPort : kPlainPort;
    if (!portText.empty()) {
        int port = 0;
        const auto [end, ec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc{} || end != portText.data() + portText.size() || port < 1 ||
            port > 65535) {
            return "the port must be a number from 1 to 65535, not \"" + std::string(portText) +
                   "\"";
        }
        b.port = port;
    }
    return {};
}

// "a:1883,b:1883,[::1]:1884": one broker, or a list of them separated by commas.
std::string ReadBrokers(std::string_view list, BrokerAddress& a) {
    std::vector<BrokerHost> brokers;
    const bool many = list.find(',') != std::string_view::npos;
    while (true) {
        const std::size_t comma = list.find(',');
        if (brokers.size() == kMaxBrokers) {
            return "a list holds " + std::to_string(kMaxBrokers) + " brokers at most";
        }
        BrokerHost& b = brokers.emplace_back();
        const std::string error = ReadHostAndPort(list.substr(0, comma), a.tls, b);
        const std::string which = "broker " + std::to_string(brokers.size()) + " of the list: ";
        if (!error.empty()) {
            return many ? which + error : error;
        }
        if (std::find(brokers.begin(), brokers.end() - 1, b) != brokers.end() - 1) {
            return which + Endpoint(b) + " is named twice";
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    a.host = brokers.front().host;
    a.port = brokers.front().port;
    a.others.assign(brokers.begin() + 1, brokers.end());
    return {};
}

} // namespace

ParsedBrokerAddress ParseBrokerUrl(const std::string& url) {
    ParsedBrokerAddress parsed;
    BrokerAddress& a = parsed.address;
    if (url.rfind("mqtt://", 0) != 0 && url.rfind("mqtts://", 0) != 0) {
        parsed.error =
            "--mqtt takes mqtt://[user[:password]@]host[:port][,host[:port]...][/prefix] "
            "or mqtts://...";
        return parsed;
    }
    a.tls = url.rfind("mqtts://", 0) == 0;
    const UrlParts parts = SplitBrokerUrl(url);
    const std::string_view rest = std::string_view(url).substr(parts.hostStart);
    const std::size_t slash = rest.find('/');
    std::string error = parts.hasUser ? ReadCredentials(url, parts, a) : std::string();
    if (error.empty() && slash != std::string_view::npos) {
        error = ReadPrefix(rest.substr(slash + 1), a);
    }
    if (error.empty()) {
        error = ReadBrokers(rest.substr(0, slash), a);
    }
    if (!error.empty()) {
        parsed.error = "--mqtt " + HiddenCredentials(url) + ": " + error;
        if (parts.hasPassword) {
            parsed.error += " (a password is better given with --mqtt-password-file or "
                            "THERMAVIK_MQTT_PASSWORD than in the URL)";
        }
    }
    return parsed;
}

std::vector<BrokerHost> Brokers(const BrokerAddress& a) {
    std::vector<BrokerHost> brokers{{a.host, a.port}};
    brokers.insert(brokers.end(), a.others.begin(), a.others.end());
    return brokers;
}

std::string Endpoint(const BrokerHost& b) {
    const bool v6 = b.host.find(':') != std::string::npos;
    return (v6 ? "[" + b.host + "]" : b.host) + ':' + std::to_string(b.port);
}

std::string Redacted(const BrokerAddress& a) {
    std::string text = a.tls ? "mqtts://" : "mqtt://";
    if (!a.user.empty() || a.password) {
        text += a.user;
        if (a.password) {
            text += ":***";
        }
        text += '@';
    }
    text += Endpoint({a.host, a.port});
    for (const BrokerHost& b : a.others) {
        text += ',' + Endpoint(b);
    }
    return text + '/' + a.prefix;
}

} // namespace thermavik::outputs
