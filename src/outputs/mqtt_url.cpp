#include "outputs/mqtt_url.h"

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

ParsedBrokerAddress ParseBrokerUrl(const std::string& url) {
    ParsedBrokerAddress parsed;
    BrokerAddress& a = parsed.address;
    std::string_view rest = url;
    if (rest.rfind("mqtt://", 0) == 0) {
        rest.remove_prefix(7);
    } else if (rest.rfind("mqtts://", 0) == 0) {
        a.tls = true;
        rest.remove_prefix(8);
    } else {
        parsed.error = "--mqtt takes mqtt://[user[:password]@]host[:port][/prefix] or mqtts://...";
        return parsed;
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view prefix = rest.substr(slash + 1);
        while (!prefix.empty() && prefix.back() == '/') {
            prefix.remove_suffix(1);
        }
        if (prefix.find_first_of("+#") != std::string_view::npos ||
            prefix.find("//") != std::string_view::npos) {
            parsed.error = "--mqtt: the topic prefix \"" + std::string(prefix) +
                           "\" may hold neither + nor # nor an empty level";
            return parsed;
        }
        if (!prefix.empty()) {
            a.prefix = prefix;
        }
    }
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const std::size_t colon = credentials.find(':');
        const auto user = PercentDecoded(credentials.substr(0, colon));
        if (!user) {
            parsed.error = "--mqtt: the user name has a bad %-escape";
            return parsed;
        }
        a.user = *user;
        if (colon != std::string_view::npos) {
            a.password = PercentDecoded(credentials.substr(colon + 1));
            if (!a.password) {
                parsed.error = "--mqtt: the password has a bad %-escape";
                return parsed;
            }
        }
    }
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') { // [::1]:1883
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            parsed.error = "--mqtt: an IPv6 address needs its closing ]";
            return parsed;
        }
        a.host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                parsed.error = "--mqtt: unexpected text after the host";
                return parsed;
            }
            portText = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        a.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (a.host.empty()) {
        parsed.error = "--mqtt: the URL names no host";
        return parsed;
    }
    a.port = a.tls ? kTlsPort : kPlainPort;
    if (!portText.empty()) {
        int port = 0;
        const auto [end, ec] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (ec != std::errc{} || end != portText.data() + portText.size() || port < 1 ||
            port > 65535) {
            parsed.error = "--mqtt: the port must be a number from 1 to 65535, not \"" +
                           std::string(portText) + "\"";
            return parsed;
        }
        a.port = port;
    }
    return parsed;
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
    const bool v6 = a.host.find(':') != std::string::npos;
    text += v6 ? "[" + a.host + "]" : a.host;
    text += ':' + std::to_string(a.port) + '/' + a.prefix;
    return text;
}

} // namespace thermavik::outputs
