#include "app/state_file.h"

namespace thermavik::app {

void StateFile::write(const MonitorApp& app) {
    const StateJsonWriter::Pieces& next = json_.write(app, more_);
    if (current_ && !json_.changed()) {
        return; // an event that changed nothing shown: a timer tick, an empty read
    }
    // No flush to the disk: a reader needs the rename's atomicity, not durability. After a
    // power cut the file describes a monitor that is no longer running, and the next run
    // writes it again at start-up.
    if (const std::error_code failure = file_.replace(next)) {
        current_ = false;
        report_.failed("cannot write the state file \"" + path_.string() +
                       "\": " + failure.message());
        return;
    }
    current_ = true;
    if (report_.failing()) {
        report_.succeeded("the state file \"" + path_.string() + "\" is written again");
    }
}

} // namespace thermavik::app
