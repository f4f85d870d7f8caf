/*
 * Feeds the wall from monitors that run in this process. A feed follows one monitor: its events
 * pass through the history, the choice of board, the link quality, the sampler and the throttle,
 * and the samples left become updates that the shared source hands to onUpdate. A feed announces a
 * board as online before its first state, and reports the former board gone before it takes
 * another name.
 */
#include "wall/monitor_source.h"

#include "core/monitor.h"
#include "outputs/mqtt_messages.h"

#include <charconv>
#include <cmath>

namespace thermavik::wall {

namespace {

// The figures as a state carries them: the rates and the time to a tenth.
double Tenths(double v) {
    // 24.96 becomes 249.6, then 250, then 25.
    return std::round(v * 10) / 10;
}

// The whole text must be the number: "21.5" gives 21.5, while "21.5 C" and an empty text give
// none.
std::optional<double> NumberOf(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

history::Millis MillisOf(app::Clock::time_point time) {
    // Floor and not a plain cast, which would round times before the epoch the other way: half a
    // millisecond before it is -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace

// Leaves the ID empty; take() fills it in, as only the feed knows which name its board goes by.
BoardUpdate UpdateOf(const outputs::Sample& s, const outputs::LinkQualityFigures& q) {
    const outputs::Reading last = s.lastReading.value_or(outputs::Reading{});
    BoardUpdate update;
    update.kind = BoardUpdate::Kind::State;
    update.temperature = NumberOf(last.temperature);
    // `last` may be a mere default, whose time must not pass for that of a reading.
    if (s.lastReading) {
        update.readingTime = MillisOf(last.time);
    }
    update.reading = s.reading;
    update.sensorError = last.sensorStatus == "error";
    update.alarm = s.alarm;
    update.link = s.link;
    update.sensorId = s.sensorId;
    update.port = s.port;
    LinkQuality quality;
    quality.framesPerSecond = Tenths(q.framesPerSecond);
    quality.checksumErrorsPerMinute = double(q.checksumErrorsPerMinute);
    quality.syncErrorsPerMinute = double(q.syncErrorsPerMinute);
    if (q.secondsSinceReading) {
        // An age below zero is shown as 0.
        quality.secondsSinceReading = Tenths(std::max(0.0, *q.secondsSinceReading));
    }
    quality.degrading = q.degrading;
    update.quality = quality;
    return update;
}

BoardFeed::BoardFeed(MonitorSource& source, app::Clocks clocks,
                     const outputs::PublisherLimits& limits)
    : source_(source), clocks_(clocks), collector_(history_, clocks, limits.alarmHysteresis),
      sampler_(limits.every,
               std::chrono::duration_cast<std::chrono::milliseconds>(outputs::kStateRefresh),
               limits.alarmHysteresis),
      throttle_(limits.every), choice_(limits.steadyFrames, limits.maxBoards) {}

void BoardFeed::afterEvent(const core::Monitor& m, app::MonitorEvent event) {
    collector_.afterEvent(m, event);
    if (event == app::MonitorEvent::Receive && m.chunkGaveReading &&
        !m.state.SensorIdText.empty()) {
        // Asked before frame(), which may change the board. The first board of a port is no change
        // of boards, so the figures gathered so far stay.
        const bool hadBoard = !choice_.board().empty();
        if (choice_.frame(outputs::CompactId(m.state.SensorIdText)) ==
                outputs::BoardChoice::Verdict::Switched &&
            hadBoard) {
            quality_.restart(); // another board on the port, as the broker hears of it
        }
    }
    // The list is kept between events, so it is emptied first lest a sample be told twice. The
    // time is taken once, so that the quality, the sampler and the throttle judge the event by the
    // same moment.
    due_.clear();
    const app::Moment now = clocks_.now();
    quality_.follow(m, event, now.steady);
    sampler_.afterEvent(m, event, now, due_);
    throttle_.pass(due_, now.steady);
    for (const outputs::Sample& s : due_) {
        take(s, now.steady);
    }
}

// The board as the broker hears of it: its sensor ID once the frames held it, else its port
// while the port waits for its device and no frame has named a board.
std::string BoardFeed::boardOf(const outputs::Sample& sample) const {
    // An ID that the choice has not settled on gives an empty name, and take() then drops the
    // sample.
    if (!sample.sensorId.empty()) {
        const std::string id = outputs::CompactId(sample.sensorId);
        return id == choice_.board() ? id : std::string();
    }
    // A port becomes the name only while the link is closed and no name is set, but then stays the
    // name after the link opens. Once a sensor ID is the name, samples without an ID are dropped.
    if ((portNamed_ && board_ == sample.port) ||
        (board_.empty() && sample.link == ui::LinkState::Closed)) {
        return sample.port;
    }
    return {};
}

void BoardFeed::take(const outputs::Sample& sample, app::SteadyClock::time_point now) {
    const std::string id = boardOf(sample);
    if (id.empty()) {
        return;
    }
    // The order matters to the listener: first the old name goes, then the new one is online, then
    // its state follows below. A port that waited as "COM3" is thus gone before its sensor ID
    // appears.
    if (id != board_) {
        if (!board_.empty()) {
            BoardUpdate gone;
            gone.id = board_;
            gone.kind = BoardUpdate::Kind::Gone;
            source_.tell(gone);
        }
        board_ = id;
        portNamed_ = sample.sensorId.empty();
        BoardUpdate online;
        online.id = board_;
        online.kind = BoardUpdate::Kind::Availability;
        online.monitor = source_.monitorId_;
        online.online = true;
        source_.tell(online);
    }
    BoardUpdate update = UpdateOf(sample, quality_.figures(now));
    update.id = board_;
    source_.tell(update);
}

MonitorSource::MonitorSource(std::string monitorId, double hysteresis)
    : monitorId_(std::move(monitorId)), hysteresis_(hysteresis) {}

BoardFeed& MonitorSource::follow(app::Clocks clocks) {
    outputs::PublisherLimits limits;
    limits.alarmHysteresis = hysteresis_;
    // Held by pointer, so the reference returned stays good when the list grows. The feeds refer
    // back to this source, so it must outlive them and stay at its address.
    feeds_.push_back(std::make_unique<BoardFeed>(*this, std::move(clocks), limits));
    return *feeds_.back();
}

// The first feed with this board wins. The pointer leads into that feed's history and is good only
// while the feed lives.
const history::History* MonitorSource::historyOf(const std::string& id) const {
    for (const auto& feed : feeds_) {
        if (feed->board() == id) {
            return &feed->history();
        }
    }
    return nullptr;
}

// Without a listener the update is dropped, not kept for later.
void MonitorSource::tell(const BoardUpdate& update) const {
    if (onUpdate) {
        onUpdate(update);
    }
}

} // namespace thermavik::wall
