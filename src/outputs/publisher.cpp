#include "outputs/publisher.h"

#include "core/monitor.h"

#include <utility>

namespace thermavik::outputs {

namespace {
// Sessions of earlier boards kept until their goodbye is surely through.
constexpr std::size_t kRetiredKept = 4;
} // namespace

Publisher::Publisher(BrokerAddress address, std::string version, std::string monitorId,
                     SessionMaker makeSession, app::Clocks clocks, PublisherLimits limits,
                     std::optional<Discovery> discovery)
    : address_(std::move(address)), version_(std::move(version)), monitorId_(std::move(monitorId)),
      makeSession_(std::move(makeSession)), clocks_(std::move(clocks)), limits_(limits),
      discovery_(std::move(discovery)),
      sampler_(limits.every, std::chrono::duration_cast<std::chrono::milliseconds>(kStateRefresh),
               limits.alarmHysteresis),
      throttle_(limits.every), choice_(limits.steadyFrames, limits.maxBoards),
      outbox_(limits.maxReadings, limits.maxChanges) {}

Publisher::~Publisher() = default;

void Publisher::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    judgeFrame(m, event);
    due_.clear();
    const app::Moment now = clocks_.now();
    quality_.follow(m, event, now.steady);
    sampler_.afterEvent(m, event, now, due_);
    followReading(m, event);
    throttle_.pass(due_, now.steady);
    for (const Sample& s : due_) {
        take(s, now.steady);
    }
}

MqttMessage Publisher::availability(std::string_view payload, MqttMessage::Kind kind) const {
    return {AvailabilityTopic(address_.prefix, board_, monitorId_), std::string(payload), true,
            kind};
}

void Publisher::judgeFrame(const core::Monitor& m, app::MonitorEvent event) {
    if (event != app::MonitorEvent::Receive || !m.chunkGaveReading ||
        m.state.SensorIdText.empty()) {
        return;
    }
    if (m.state.SensorIdText != idText_) { // the same ID frame after frame: made once
        idText_ = m.state.SensorIdText;
        id_ = CompactId(idText_);
        idChanged_ = true;
    }
    const std::string& id = id_;
    const bool hadBoard = !choice_.board().empty();
    const BoardChoice::Verdict verdict = choice_.frame(id);
    if (verdict == BoardChoice::Verdict::Switched && hadBoard) {
        quality_.restart(); // another board on the port: its link is judged on its own frames
    }
    if (verdict == BoardChoice::Verdict::FirstRefused) {
        core::Report("mqtt " + Redacted(address_) + ": the board now names the sensor " + id +
                     ", and one run publishes at most " + std::to_string(limits_.maxBoards) +
                     " boards: it is not published");
    }
}

// Before a state of this event goes, so that a port that takes a board's topics writes it.
void Publisher::followReading(const core::Monitor& m, app::MonitorEvent event) {
    if (!onReading) {
        return;
    }
    bool reads = reads_;
    if (event == app::MonitorEvent::Receive && m.chunkGaveReading && !id_.empty()) {
        reads = true;
    } else if ((event == app::MonitorEvent::Load || event == app::MonitorEvent::Supervision) &&
               sampler_.link() != ui::LinkState::Ok) {
        reads = false;
    }
    if (reads != reads_ || idChanged_) {
        reads_ = reads;
        idChanged_ = false;
        onReading(id_, reads_);
    }
}

std::string Publisher::boardOf(const Sample& sample) const {
    if (!sample.sensorId.empty()) {
        // Until the ID in the frames has held, what they bring is of no board the broker knows.
        const std::string id = CompactId(sample.sensorId);
        return id == choice_.board() ? id : std::string();
    }
    // A monitor waiting for its adapter says so under its port's name, until a frame names
    // the board; an open port that has not yet named one publishes nothing, as ever.
    if ((portNamed_ && board_ == sample.port) ||
        (board_.empty() && sample.link == ui::LinkState::Closed)) {
        return sample.port;
    }
    return {};
}

void Publisher::take(const Sample& sample, app::SteadyClock::time_point now) {
    const std::string id = boardOf(sample);
    if (id.empty()) {
        return; // no frame has named the board yet
    }
    if (id != board_) {
        switchBoard(id, sample.sensorId.empty());
    }
    model_ = sample.model;
    const LinkQualityFigures quality = quality_.figures(now);
    MqttMessage state{StateTopic(address_.prefix, board_),
                      StatePayload(sample, ++seq_, outbox_.readingsDropped(), &quality), true,
                      sample.change ? MqttMessage::Kind::Change : MqttMessage::Kind::Reading};
    lastState_ = state;
    outbox_.push(std::move(state));
    pump();
}

void Publisher::switchBoard(const std::string& boardId, bool portNamed) {
    if (session_) {
        // The next session clears what the broker keeps of the board left, unless another
        // port that shares the connection reads that board now and writes its topics.
        const Discovery* discovered = portNamed_ || !discovery_ ? nullptr : &*discovery_;
        if (session_->ownsBoard()) {
            for (MqttMessage& m :
                 ClearingMessages(address_.prefix, board_, monitorId_, discovered)) {
                m.ofBoardLeft = board_;
                outbox_.push(std::move(m));
            }
        }
        session_->stop();
        retired_.push_back(std::move(session_));
        if (retired_.size() > kRetiredKept) {
            retired_.erase(retired_.begin());
        }
    }
    board_ = boardId;
    portNamed_ = portNamed;
    connected_ = false;
    inFlight_.clear();
    lastState_.reset();
    session_ = makeSession_(board_);
    BrokerSession* session = session_.get();
    session->onConnected = [this, session] { connected(session); };
    session->onDisconnected = [this, session](const std::string& reason) {
        disconnected(session, reason);
    };
    session->onDelivered = [this, session](int id) { delivered(session, id); };
    session->start(availability(kOffline, MqttMessage::Kind::Control));
}

void Publisher::connected(BrokerSession* session) {
    if (session != session_.get()) {
        return;
    }
    connected_ = true;
    inFlight_.clear(); // the library sends again what was in flight when the session broke
    if (limits_.saysConnection) {
        report_.succeeded("mqtt " + Redacted(address_) + ": connected");
    }
    if (const long dropped = outbox_.readingsDropped() - droppedSaid_; dropped > 0) {
        core::Report("mqtt " + Redacted(address_) + ": " + std::to_string(dropped) +
                     " readings were dropped while the broker could not be reached");
        droppedSaid_ = outbox_.readingsDropped();
    }
    // A broker that was restarted may have lost the retained messages: they go again.
    // A port is no device of Home Assistant's: only a board is discovered.
    std::vector<MqttMessage> first;
    if (discovery_ && !portNamed_) {
        first =
            DiscoveryMessages(address_.prefix, board_, monitorId_, version_, *discovery_, model_);
    }
    first.push_back(
        {SharedAvailabilityTopic(address_.prefix, board_), {}, true, MqttMessage::Kind::Control});
    first.push_back(availability(kOnline, MqttMessage::Kind::Control));
    if (lastState_ && outbox_.empty()) {
        first.push_back(*lastState_);
        first.back().kind = MqttMessage::Kind::Control;
    }
    outbox_.startSession(std::move(first));
    pump();
}

void Publisher::disconnected(BrokerSession* session, const std::string& reason) {
    if (session != session_.get()) {
        return;
    }
    connected_ = false;
    if (limits_.saysConnection) {
        report_.failed("mqtt " + Redacted(address_) + ": " + reason +
                       "; the monitor goes on and tries again");
    }
}

void Publisher::delivered(BrokerSession* session, int id) {
    if (session != session_.get()) {
        return;
    }
    inFlight_.erase(id);
    pump();
}

void Publisher::pump() {
    while (connected_ && inFlight_.size() < limits_.maxInFlight && !outbox_.empty()) {
        const int id = session_->publish(outbox_.front());
        if (id < 0) {
            return;
        }
        inFlight_.insert(id);
        outbox_.pop();
    }
}

void Publisher::finish() {
    due_.clear();
    sampler_.finish(due_);
    throttle_.finish(due_);
    const app::SteadyClock::time_point now = clocks_.steady();
    for (const Sample& s : due_) {
        take(s, now);
    }
    if (!session_) {
        return;
    }
    // Said live, then no longer kept: every run is a monitor of its own, and would otherwise
    // leave its topic behind.
    outbox_.push(availability(kOffline, MqttMessage::Kind::Change));
    outbox_.push(availability({}, MqttMessage::Kind::Change));
    // The event loop has ended: everything goes to the session at once, and its thread waits
    // for the broker's acknowledgements (a moment at most) before the goodbye.
    while (connected_ && !outbox_.empty() && session_->publish(outbox_.front()) >= 0) {
        outbox_.pop();
    }
    if (!outbox_.empty()) {
        core::Report("mqtt " + Redacted(address_) + ": " + std::to_string(outbox_.size()) +
                     " messages could not be sent before the end");
    }
    session_->stop();
}

} // namespace thermavik::outputs
