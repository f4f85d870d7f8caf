#include "outputs/outbox.h"

#include <algorithm>
#include <utility>

namespace thermavik::outputs {

using Kind = MqttMessage::Kind;

void Outbox::push(MqttMessage message) {
    if (message.kind == Kind::Reading) {
        if (readings_ >= maxReadings_) {
            dropOldest(Kind::Reading);
        }
        ++readings_;
    } else if (message.kind == Kind::Change) {
        if (changes_ >= maxChanges_) {
            dropOldest(Kind::Change);
        }
        ++changes_;
    }
    queue_.push_back(std::move(message));
}

void Outbox::startSession(std::vector<MqttMessage> control) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [](const MqttMessage& m) { return m.kind == Kind::Control; }),
                 queue_.end());
    queue_.insert(queue_.begin(), std::make_move_iterator(control.begin()),
                  std::make_move_iterator(control.end()));
}

void Outbox::pop() {
    if (queue_.front().kind == Kind::Reading) {
        --readings_;
    } else if (queue_.front().kind == Kind::Change) {
        --changes_;
    }
    queue_.pop_front();
}

void Outbox::dropOldest(Kind kind) {
    const auto it = std::find_if(queue_.begin(), queue_.end(),
                                 [kind](const MqttMessage& m) { return m.kind == kind; });
    if (it == queue_.end()) {
        return;
    }
    queue_.erase(it);
    if (kind == Kind::Reading) {
        --readings_;
        ++readingsDropped_;
    } else {
        --changes_;
        ++changesDropped_;
    }
}

} // namespace thermavik::outputs
