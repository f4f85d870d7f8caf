#include "outputs/mqtt_url.h"

#include <gtest/gtest.h>
#include <vector>

namespace thermavik::outputs {
namespace {

TEST(BrokerUrl, ReadsEveryPartWithItsDefaults) {
    const struct {
        const char* url;
        bool tls;
        const char* user;
        const char* password; // nullptr: none given
        const char* host;
        int port;
        const char* prefix;
    } cases[] = {
        {"mqtt://broker", false, "", nullptr, "broker", 1883, "thermavik"},
        {"mqtts://broker", true, "", nullptr, "broker", 8883, "thermavik"},
        {"mqtt://127.0.0.1:1884/lab/one/", false, "", nullptr, "127.0.0.1", 1884, "lab/one"},
        {"mqtt://ann@h", false, "ann", nullptr, "h", 1883, "thermavik"},
        {"mqtt://ann:s%40cret:x@h:2", false, "ann", "s@cret:x", "h", 2, "thermavik"},
        {"mqtt://a:p@b@h", false, "a", "p@b", "h", 1883, "thermavik"},
        {"mqtt://monitor:Xk9/2u7Q@host/lab", false, "monitor", "Xk9/2u7Q", "host", 1883, "lab"},
        {"mqtt://monitor:4711/Xk9u7Q@127.0.0.1/lab", false, "monitor", "4711/Xk9u7Q", "127.0.0.1",
         1883, "lab"},
        {"mqtt://m%3Ax:a%25b/c:d@h:1884/p", false, "m:x", "a%b/c:d", "h", 1884, "p"},
        {"mqtt://[::1]:1885/t", false, "", nullptr, "::1", 1885, "t"},
    };
    for (const auto& c : cases) {
        const ParsedBrokerAddress p = ParseBrokerUrl(c.url);
        ASSERT_EQ(p.error, "") << c.url;
        EXPECT_EQ(p.address.tls, c.tls) << c.url;
        EXPECT_EQ(p.address.user, c.user) << c.url;
        EXPECT_EQ(p.address.password.has_value(), c.password != nullptr) << c.url;
        if (c.password != nullptr) {
            EXPECT_EQ(*p.address.password, c.password) << c.url;
        }
        EXPECT_EQ(p.address.host, c.host) << c.url;
        EXPECT_EQ(p.address.port, c.port) << c.url;
        EXPECT_EQ(p.address.prefix, c.prefix) << c.url;
    }
}

TEST(BrokerUrl, RefusesWhatItCannotUseWithoutShowingTheUserPart) {
    for (const char* url : {"http://h", "h:1883", "mqtt://", "mqtt://u:topsecret@", "mqtt://h:0",
                            "mqtt://h:70000", "mqtt://h:x", "mqtt://h/a/#", "mqtt://h/a//b",
                            "mqtt://u:top%4@h", "mqtt://[::1", "mqtt://monitor:Xk9/2u7Q@h:x/lab",
                            "mqtt://monitor:Xk9/2u7Q@h/a/#", "mqtt://monitor:Xk9:2u7Q@h@[::1"}) {
        const ParsedBrokerAddress p = ParseBrokerUrl(url);
        EXPECT_NE(p.error, "") << url;
        for (const char* secret : {"topsecret", "top%4", "Xk9", "2u7Q", "monitor"}) {
            EXPECT_EQ(p.error.find(secret), std::string::npos) << p.error;
        }
    }
    EXPECT_EQ(ParseBrokerUrl("mqtt://monitor:Xk9/2u7Q@h:x/lab").error,
              "--mqtt mqtt://***@h:x/lab: the port must be a number from 1 to 65535, not \"x\" "
              "(a password is better given with --mqtt-password-file or THERMAVIK_MQTT_PASSWORD "
              "than in the URL)");
}

TEST(BrokerUrl, ReadsAListOfBrokersWithOneUserForAll) {
    const struct {
        const char* url;
        const char* user;
        const char* password; // nullptr: none given
        std::vector<BrokerHost> brokers;
        const char* prefix;
    } cases[] = {
        {"mqtt://a:1883,b:1884,c/lab", "", nullptr, {{"a", 1883}, {"b", 1884}, {"c", 1883}}, "lab"},
        {"mqtt://u:p@w@a,[::1]:2,[fe80::1]",
         "u",
         "p@w",
         {{"a", 1883}, {"::1", 2}, {"fe80::1", 1883}},
         "thermavik"},
        {"mqtt://u:x,y@a,b:9/p", "u", "x,y", {{"a", 1883}, {"b", 9}}, "p"},
        {"mqtt://a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p",
         "",
         nullptr,
         {{"a", 1883},
          {"b", 1883},
          {"c", 1883},
          {"d", 1883},
          {"e", 1883},
          {"f", 1883},
          {"g", 1883},
          {"h", 1883},
          {"i", 1883},
          {"j", 1883},
          {"k", 1883},
          {"l", 1883},
          {"m", 1883},
          {"n", 1883},
          {"o", 1883},
          {"p", 1883}},
         "thermavik"},
    };
    for (const auto& c : cases) {
        const ParsedBrokerAddress p = ParseBrokerUrl(c.url);
        ASSERT_EQ(p.error, "") << c.url;
        EXPECT_EQ(p.address.user, c.user) << c.url;
        EXPECT_EQ(p.address.password.value_or("(none)"), c.password ? c.password : "(none)")
            << c.url;
        EXPECT_EQ(Brokers(p.address), c.brokers) << c.url;
        EXPECT_EQ(p.address.prefix, c.prefix) << c.url;
    }
    EXPECT_TRUE(ParseBrokerUrl("mqtt://h:1884/lab").address.others.empty());
}

TEST(BrokerUrl, RefusesABadListNamingTheBroker) {
    const struct {
        const char* url;
        const char* error;
    } cases[] = {
        {"mqtt://a,,b", "broker 2 of the list: the URL names no host"},
        {"mqtt://a,b,", "broker 3 of the list: the URL names no host"},
        {"mqtt://,a", "broker 1 of the list: the URL names no host"},
        {"mqtt://a,b:0", "broker 2 of the list: the port must be a number from 1 to 65535, not "
                         "\"0\""},
        {"mqtt://a,b:x/p", "broker 2 of the list: the port must be a number from 1 to 65535, not "
                           "\"x\""},
        {"mqtt://a,[::1", "broker 2 of the list: an IPv6 address needs its closing ]"},
        {"mqtt://a:1883,b,a/p", "broker 3 of the list: a:1883 is named twice"},
        {"mqtt://a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q", "a list holds 16 brokers at most"},
    };
    for (const auto& c : cases) {
        const ParsedBrokerAddress p = ParseBrokerUrl(c.url);
        EXPECT_EQ(p.error, "--mqtt " + std::string(c.url) + ": " + c.error) << c.url;
    }
    EXPECT_EQ(ParseBrokerUrl("mqtt://u:topsecret@a,,b").error.find("topsecret"), std::string::npos);
}

TEST(BrokerUrl, TheRedactedAddressNeverHoldsThePassword) {
    BrokerAddress a = ParseBrokerUrl("mqtt://ann:topsecret@h:1884/lab").address;
    EXPECT_EQ(Redacted(a), "mqtt://ann:***@h:1884/lab");
    a.user.clear();
    EXPECT_EQ(Redacted(a), "mqtt://:***@h:1884/lab");
    a.password.reset();
    a.tls = true;
    a.host = "::1";
    EXPECT_EQ(Redacted(a), "mqtts://[::1]:1884/lab");
    a.others = {{"b", 1885}, {"fe80::2", 8883}};
    EXPECT_EQ(Redacted(a), "mqtts://[::1]:1884,b:1885,[fe80::2]:8883/lab");
}

} // namespace
} // namespace thermavik::outputs
