#pragma once

#include "app/monitor_observer.h"
#include "core/diagnostics.h"
#include "outputs/board_choice.h"
#include "outputs/broker_session.h"
#include "outputs/link_quality.h"
#include "outputs/mqtt_url.h"
#include "outputs/outbox.h"
#include "outputs/sampler.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace thermavik::outputs {

struct PublisherLimits {
    std::size_t maxReadings = 300;         // five minutes of readings while the broker is away
    std::size_t maxChanges = 10000;        // far more changes than an outage of hours brings
    std::size_t maxInFlight = 10;          // handed over, not yet acknowledged
    std::chrono::milliseconds every{1000}; // also the least time between two state messages
    double alarmHysteresis = app::kDefaultHysteresis; // of the alarm published (SettledAlarm)
    int steadyFrames = 5;      // frames of one sensor ID before the broker hears of its board
    std::size_t maxBoards = 8; // boards of one run; a board that keeps changing its ID is no more
    // Whether the publisher says when its connection is lost and back; one that many boards
    // share says it once, not once a board.
    bool saysConnection = true;
};

// Publishes the board's readings and state to an MQTT broker: its retained state once a second
// while readings come, at every change of alarm or link state and at least every
// kStateRefresh, but never more than once a second (a change within the second goes at its
// end, the newest state then); its own availability for the board with the broker's last
// will, and Home Assistant's discovery (unless it is switched off). Each state carries the
// link's quality as it stands when the state goes (LinkQuality). One session per board: it
// starts once frames name the same sensor for a while, and a board with another sensor ID gets
// a session of its own; the retained topics of the board left are cleared. A port that did
// not open at the start (its adapter not there yet) gets a session named for the port ("COM3"),
// with availability and state but no discovery, until a frame names the board.
class Publisher : public app::MonitorObserver {
public:
    using SessionMaker = std::function<std::unique_ptr<BrokerSession>(const std::string& boardId)>;

    // `monitorId` names the monitor's own availability topics (MonitorId()).
    Publisher(BrokerAddress address, std::string version, std::string monitorId,
              SessionMaker makeSession, app::Clocks clocks, PublisherLimits limits = {},
              std::optional<Discovery> discovery = Discovery{});
    ~Publisher() override;

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;

    // The program ends: the last reading and everything not yet sent are handed over, then
    // "offline" for the board (and the monitor's availability cleared) and the goodbye.
    void finish();

    const Outbox& outbox() const { return outbox_; }

    // Told when the board the port reads (the sensor ID of its last frame, as one word), or
    // whether it reads it (a frame came since the link was last judged not ok), changes: for
    // the ports that share a connection, which of them writes a board's topics.
    std::function<void(const std::string& board, bool reads)> onReading;
    bool connected() const { return connected_; }

private:
    std::string boardOf(const Sample& sample) const;
    void take(const Sample& sample, app::SteadyClock::time_point now);
    void judgeFrame(const core::Monitor& m, app::MonitorEvent event);
    void followReading(const core::Monitor& m, app::MonitorEvent event);
    void switchBoard(const std::string& boardId, bool portNamed);
    void connected(BrokerSession* session);
    void disconnected(BrokerSession* session, const std::string& reason);
    void delivered(BrokerSession* session, int id);
    void pump();
    MqttMessage availability(std::string_view payload, MqttMessage::Kind kind) const;

    BrokerAddress address_;
    std::string version_;
    std::string monitorId_;
    SessionMaker makeSession_;
    app::Clocks clocks_;
    PublisherLimits limits_;
    std::optional<Discovery> discovery_;
    Sampler sampler_;
    Throttle throttle_;
    LinkQuality quality_;
    BoardChoice choice_;
    std::vector<Sample> due_;
    Outbox outbox_;
    std::string board_;  // the sensor ID the session is for, as one word, or the port's name
    std::string idText_; // the sensor ID of the last frame, as it came, and as one word
    std::string id_;
    bool idChanged_ = false; // since onReading was last told
    bool reads_ = false;
    bool portNamed_ = false;
    std::string model_{kUnknownModel};
    std::unique_ptr<BrokerSession> session_;
    std::vector<std::unique_ptr<BrokerSession>> retired_;
    bool connected_ = false;
    std::set<int> inFlight_;
    long seq_ = 0;
    long droppedSaid_ = 0;
    std::optional<MqttMessage> lastState_;
    core::FailureReport report_;
};

} // namespace thermavik::outputs
