#pragma once

#include "outputs/broker_session.h"

#include <string>
#include <vector>

namespace thermavik::testing {

// The one connection that boards share, whose state the test makes and breaks: what it sends
// is kept as "topic payload" ("topic cleared" for an empty payload).
class FakeConnection : public outputs::BrokerSession {
public:
    void start(const outputs::MqttMessage& w) override { will = w; }
    int publish(const outputs::MqttMessage& m) override {
        if (!up) {
            return -1;
        }
        sent.push_back(m.topic + (m.payload.empty() ? " cleared" : " " + m.payload));
        return ++lastId;
    }
    void stop() override { stopped = true; }

    bool up = false, stopped = false;
    outputs::MqttMessage will;
    std::vector<std::string> sent;
    int lastId = 0;
};

} // namespace thermavik::testing
