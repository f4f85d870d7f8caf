#pragma once

#include "outputs/mqtt_messages.h"

#include <chrono>
#include <cstddef>
#include <deque>

namespace thermavik::outputs {

// The messages not yet handed to the broker, in order, in bounded memory. When the readings
// fill their share the oldest reading goes; a change of alarm or link state is kept as long as
// the (much larger) share of changes holds it. Whatever goes is counted.
class Outbox {
public:
    Outbox(std::size_t maxReadings, std::size_t maxChanges)
        : maxReadings_(maxReadings), maxChanges_(maxChanges) {}

    void push(MqttMessage message);
    // Control messages of a new session go before everything else; those of an earlier
    // session that were never sent are dropped.
    void startSession(std::vector<MqttMessage> control);

    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    const MqttMessage& front() const { return queue_.front(); }
    void pop();

    long readingsDropped() const { return readingsDropped_; }
    long changesDropped() const { return changesDropped_; }

private:
    void dropOldest(MqttMessage::Kind kind);

    std::size_t maxReadings_;
    std::size_t maxChanges_;
    std::deque<MqttMessage> queue_;
    std::size_t readings_ = 0;
    std::size_t changes_ = 0;
    long readingsDropped_ = 0;
    long changesDropped_ = 0;
};

// The wait before the next attempt to reach the broker: doubling from `first` up to `last`,
// back to `first` only once a connection stayed up for `steady`, so that a broker that accepts
// and closes at once is tried ever less often, as one that cannot be reached.
class Backoff {
public:
    using Duration = std::chrono::milliseconds;
    Backoff(Duration first, Duration last, Duration steady)
        : first_(first), last_(last), steady_(steady), next_(first) {}
    Duration next() {
        const Duration wait = next_;
        next_ = std::min(last_, next_ * 2);
        return wait;
    }
    // A connection was made and lasted this long.
    void connectionLasted(Duration lasted) {
        if (lasted >= steady_) {
            next_ = first_;
        }
    }

private:
    Duration first_;
    Duration last_;
    Duration steady_;
    Duration next_;
};

} // namespace thermavik::outputs
