#pragma once

#include "core/diagnostics.h"
#include "outputs/broker_session.h"
#include "outputs/topic_owners.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace thermavik::outputs {

// One broker connection shared by the publishers of many boards: each gets a session of its
// own (open()) that publishes through the connection and hears of its state. A connection has
// one will, so the process says its own availability on `availabilityTopic` ("online" at every
// connection, "offline" as the will and at its end); the boards' own availability topics are
// said by their publishers as ever. One port at a time writes the topics of a board
// (TopicOwners): what the session of another port hands over for it is let go as if delivered
// (what a port clears of the board it left, MqttMessage::ofBoardLeft, goes unless another port
// writes that board's topics when it goes), and a session whose port gains the board's topics
// hears of the connection again, as after a new connection, so that it says the board's
// retained messages anew.
class SharedSession {
public:
    // `post` runs a call once the handler in progress is over (the event loop's queue).
    // `name` ("mqtt host:port") begins what is said of the connection, lost and back, once
    // for all the boards.
    SharedSession(std::unique_ptr<BrokerSession> connection, std::string availabilityTopic,
                  std::function<void(std::function<void()>)> post, std::string name);
    ~SharedSession();
    SharedSession(const SharedSession&) = delete;
    SharedSession& operator=(const SharedSession&) = delete;

    // Starts connecting.
    void start();
    // A session of the port `port` for `board` (its sensor ID as one word, or the port's name;
    // none for a session that owns no board's topics). The will given to its start() is the
    // connection's, not its own.
    std::unique_ptr<BrokerSession> open(std::string port = {}, std::string board = {});
    // What the port reads now (TopicOwners::reading).
    void reading(const std::string& port, const std::string& board, bool reads) {
        topicOwners_.reading(port, board, reads);
    }
    // Once every board's publisher has finished: "offline", then the topic cleared, then the
    // goodbye.
    void finish();

    bool connected() const { return connected_; }
    std::size_t sessions() const { return views_.size(); }

private:
    class View;

    void connectedNow();
    void disconnectedNow(const std::string& reason);
    void deliveredNow(int id);
    int publishFor(long view, const MqttMessage& message);
    void tellConnected(long view);
    void gained(const std::string& port, const std::string& board);
    int letGo(long view);

    std::unique_ptr<BrokerSession> connection_;
    std::string topic_;
    std::function<void(std::function<void()>)> post_;
    std::map<long, View*> views_; // by number, so that a call queued for a view gone finds none
    std::map<int, long> owners_;  // message id, the view that published it
    long nextView_ = 0;
    int nextLetGo_ = 0; // ids of messages let go, apart from the connection's own
    TopicOwners topicOwners_;
    std::string name_;
    core::FailureReport report_;
    bool connected_ = false;
};

} // namespace thermavik::outputs
