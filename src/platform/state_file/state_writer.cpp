/*
 * Gathers the events of a period into one write: the first starts a single-shot timer, later ones
 * update the quality figures alone, and the timeout writes the state as it is then.
 */
#include "platform/state_file/state_writer.h"

namespace thermavik::platform {

StateWriter::StateWriter(const std::filesystem::path& path, int everyMs,
                         const app::MonitorApp& monitor)
    : monitor_(monitor), clocks_(app::ArrivalClocks(monitor.monitor.MSComm1)), everyMs_(everyMs) {
    if (!path.empty()) {
        file_.emplace(path, [this](app::JsonWriter& j) {
            outputs::WriteLinkQuality(j, quality_.figures(clocks_.steady()));
        });
    }
    timer_.setSingleShot(true);
    timer_.setInterval(everyMs_);
    // No check of file_ is needed: afterEvent alone starts the timer, and it returns first without
    // a file.
    QObject::connect(&timer_, &QTimer::timeout, [this] { file_->write(monitor_); });
}

void StateWriter::afterEvent(const core::Monitor& monitor, app::MonitorEvent event) {
    if (!file_) {
        return;
    }
    quality_.follow(monitor, event, clocks_.steady());
    if (everyMs_ == 0) {
        file_->write(monitor_);
    } else if (!timer_.isActive()) {
        // A running timer is not restarted, so steady events cannot put the write off.
        timer_.start();
    }
}

void StateWriter::finish() {
    if (timer_.isActive()) {
        timer_.stop();
        file_->write(monitor_);
    }
}

} // namespace thermavik::platform
