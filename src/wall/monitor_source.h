#pragma once

#include "app/monitor_observer.h"
#include "history/history.h"
#include "history/history_collector.h"
#include "outputs/board_choice.h"
#include "outputs/link_quality.h"
#include "outputs/publisher.h"
#include "outputs/sampler.h"
#include "wall/board_source.h"

#include <memory>
#include <string>
#include <vector>

namespace thermavik::wall {

class MonitorSource;

// Follows the monitor of one board of this process: the states it would publish, as often
// and as judged as the broker hears them (the sampling, the settled alarm, the link's quality,
// the board named by its steady sensor ID, else by its port while it waits for its device),
// and every second of the run for the board's history window.
class BoardFeed : public app::MonitorObserver {
public:
    BoardFeed(MonitorSource& source, app::Clocks clocks, const outputs::PublisherLimits& limits);

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;

    // The board the tiles know it by; empty before a state of it went out.
    const std::string& board() const { return board_; }
    const history::History& history() const { return history_; }

private:
    std::string boardOf(const outputs::Sample& sample) const;
    void take(const outputs::Sample& sample, app::SteadyClock::time_point now);

    MonitorSource& source_;
    app::Clocks clocks_;
    history::History history_;
    history::HistoryCollector collector_;
    outputs::Sampler sampler_;
    outputs::Throttle throttle_;
    outputs::LinkQuality quality_;
    outputs::BoardChoice choice_;
    std::vector<outputs::Sample> due_;
    std::string board_;
    bool portNamed_ = false;
};

// The boards of this process as the wall learns of them: each board's monitor tells its feed,
// and the feed tells the wall what a broker would have brought of it.
class MonitorSource : public BoardSource {
public:
    // `monitorId` names this process as a monitor of its boards (their availability).
    MonitorSource(std::string monitorId, double hysteresis);

    // The feed of one more board, kept for as long as the source.
    BoardFeed& follow(app::Clocks clocks);
    // The history of the board a tile shows, gathered by its monitor since it started;
    // nullptr when no board of this process goes by `id`.
    const history::History* historyOf(const std::string& id) const;

private:
    friend class BoardFeed;
    void tell(const BoardUpdate& update) const;

    std::string monitorId_;
    double hysteresis_;
    std::vector<std::unique_ptr<BoardFeed>> feeds_;
};

// What a state published of `sample` tells the wall, with the link's quality as it stands.
BoardUpdate UpdateOf(const outputs::Sample& sample, const outputs::LinkQualityFigures& quality);

} // namespace thermavik::wall
