#pragma once

#include "outputs/mqtt_messages.h"

#include <functional>
#include <string>

namespace thermavik::outputs {

// A session's message ids are below this; the ids above are free for whoever stands
// between the sessions and their publishers.
inline constexpr int kSessionIds = 1 << 30;

// The id after `id` among a session's, from 1 again after the last.
constexpr int NextSessionId(int id) {
    return id + 1 < kSessionIds ? id + 1 : 1;
}

// A session with the broker, kept up by a thread of its own that never holds up the caller.
// Its callbacks come on the caller's event thread.
class BrokerSession {
public:
    virtual ~BrokerSession() = default;

    // Starts connecting, and connecting again after every loss with a growing wait; the
    // broker publishes `will` when the session ends without a goodbye.
    virtual void start(const MqttMessage& will) = 0;
    // Hands one message over at QoS 1; returns its id (from 1 to below kSessionIds), or -1
    // when it was not taken.
    virtual int publish(const MqttMessage& message) = 0;
    // Ends the session: what was handed over goes first and is acknowledged (a moment's wait
    // at most), then the goodbye, so the will is not published. Returns at once; the thread
    // ends by itself, and the session's destruction waits for it.
    virtual void stop() = 0;
    // Whether the board's topics are this session's to write: not while another port that
    // shares the connection owns them.
    virtual bool ownsBoard() const { return true; }

    std::function<void()> onConnected;
    std::function<void(const std::string& reason)> onDisconnected;
    std::function<void(int id)> onDelivered;
};

} // namespace thermavik::outputs
