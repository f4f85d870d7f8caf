#include "outputs/shared_session.h"

#include <utility>

namespace thermavik::outputs {

namespace {
// The ids of messages let go begin here, above the connection's own.
constexpr int kLetGoIds = kSessionIds;
} // namespace

class SharedSession::View : public BrokerSession {
public:
    View(SharedSession& shared, long number, std::string port, std::string board)
        : shared_(shared), number_(number), port_(std::move(port)), board_(std::move(board)) {
        shared_.views_[number_] = this;
    }
    ~View() override {
        stop();
        shared_.views_.erase(number_);
    }

    void start(const MqttMessage&) override {
        if (!started_ && !board_.empty()) {
            shared_.topicOwners_.sessionStarted(port_, board_);
        }
        started_ = true;
        if (shared_.connected_) {
            shared_.tellConnected(number_);
        }
    }
    int publish(const MqttMessage& message) override {
        if (!started_) {
            return -1;
        }
        // A clearing queued when the port left a board is judged as it goes (after a
        // reconnect, say): by then another port may have taken that board.
        const bool mine = message.ofBoardLeft.empty()
                              ? ownsBoard()
                              : !shared_.topicOwners_.ownedByAnother(port_, message.ofBoardLeft);
        return mine ? shared_.publishFor(number_, message) : shared_.letGo(number_);
    }
    // The connection stays for the other boards; this board hears no more of it.
    void stop() override {
        if (started_ && !board_.empty()) {
            shared_.topicOwners_.sessionEnded(port_, board_);
        }
        started_ = false;
    }
    bool ownsBoard() const override { return shared_.topicOwners_.owns(port_, board_); }

    bool started() const { return started_; }
    bool isOf(const std::string& port, const std::string& board) const {
        return port_ == port && board_ == board;
    }

private:
    SharedSession& shared_;
    long number_;
    std::string port_;
    std::string board_;
    bool started_ = false;
};

SharedSession::SharedSession(std::unique_ptr<BrokerSession> connection,
                             std::string availabilityTopic,
                             std::function<void(std::function<void()>)> post, std::string name)
    : connection_(std::move(connection)), topic_(std::move(availabilityTopic)),
      post_(std::move(post)),
      topicOwners_(
          [this](const std::string& port, const std::string& board) { gained(port, board); }),
      name_(std::move(name)) {
    connection_->onConnected = [this] { connectedNow(); };
    connection_->onDisconnected = [this](const std::string& reason) { disconnectedNow(reason); };
    connection_->onDelivered = [this](int id) { deliveredNow(id); };
}

SharedSession::~SharedSession() = default;

void SharedSession::start() {
    connection_->start({topic_, std::string(kOffline), true, MqttMessage::Kind::Control});
}

std::unique_ptr<BrokerSession> SharedSession::open(std::string port, std::string board) {
    return std::make_unique<View>(*this, nextView_++, std::move(port), std::move(board));
}

// The port's session of the board says the board's retained messages again, the newest state
// among them, so that what the broker keeps is what the port reads now.
void SharedSession::gained(const std::string& port, const std::string& board) {
    for (const auto& [number, view] : views_) {
        if (view->started() && view->isOf(port, board)) {
            tellConnected(number);
        }
    }
}

// A message of a board whose topics another port writes: taken, and delivered once the
// handler in progress is over, as the broker's acknowledgement would be.
int SharedSession::letGo(long view) {
    const int id = kLetGoIds + nextLetGo_;
    nextLetGo_ = (nextLetGo_ + 1) % kLetGoIds;
    post_([this, view, id] {
        const auto it = views_.find(view);
        if (it != views_.end() && it->second->started() && it->second->onDelivered) {
            it->second->onDelivered(id);
        }
    });
    return id;
}

// A view started while the connection is up hears of it once its publisher's handler is over,
// as it would from a connection of its own.
void SharedSession::tellConnected(long view) {
    post_([this, view] {
        const auto it = views_.find(view);
        if (connected_ && it != views_.end() && it->second->started() && it->second->onConnected) {
            it->second->onConnected();
        }
    });
}

void SharedSession::connectedNow() {
    connected_ = true;
    report_.succeeded(name_ + ": connected");
    owners_.clear(); // what was in flight goes again under the library's ids, and is not waited for
    connection_->publish({topic_, std::string(kOnline), true, MqttMessage::Kind::Control});
    for (const auto& [number, view] : views_) {
        if (view->started()) {
            tellConnected(number);
        }
    }
}

void SharedSession::disconnectedNow(const std::string& reason) {
    connected_ = false;
    report_.failed(name_ + ": " + reason + "; the monitor goes on and tries again");
    for (const auto& [number, view] : views_) {
        if (view->started() && view->onDisconnected) {
            view->onDisconnected(reason);
        }
    }
}

void SharedSession::deliveredNow(int id) {
    const auto owner = owners_.find(id);
    if (owner == owners_.end()) {
        return; // the process's own availability, or a message of a board gone
    }
    const auto it = views_.find(owner->second);
    owners_.erase(owner);
    if (it != views_.end() && it->second->onDelivered) {
        it->second->onDelivered(id);
    }
}

int SharedSession::publishFor(long view, const MqttMessage& message) {
    const int id = connection_->publish(message);
    if (id >= 0) {
        owners_[id] = view;
    }
    return id;
}

void SharedSession::finish() {
    if (connected_) {
        connection_->publish({topic_, std::string(kOffline), true, MqttMessage::Kind::Change});
        connection_->publish({topic_, {}, true, MqttMessage::Kind::Change});
    }
    connection_->stop();
}

} // namespace thermavik::outputs
