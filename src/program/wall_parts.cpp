/*
 * Gives the wall its clock, its board names and its state file. Trouble with either file is
 * reported and the wall goes on.
 */
#include "program/wall_parts.h"

#include "wall/wall_state.h"

#include <chrono>

namespace thermavik::program {

history::Millis NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

wall::BoardNames NamesOf(const Options& options) {
    if (options.namesFile.empty()) {
        return {};
    }
    std::string error;
    // An error does not end the function: whatever LoadNames returned is still passed on, and its
    // problems are reported one by one.
    wall::BoardNames names = wall::LoadNames(options.namesFile, error);
    if (!error.empty()) {
        core::Report("--names " + options.namesFile + ": cannot be read: " + error);
    }
    for (const std::string& problem : names.problems) {
        core::Report("--names " + options.namesFile + ": " + problem + "; passed over");
    }
    return names;
}

void WallStateFile::write(const wall::WallModel& model, history::Millis now) {
    std::string next = wall::WallStateJson(model.tiles(now), model.filter(), model.boards());
    // written_ holds the text of the last successful write, so an unchanged wall costs no disk
    // access.
    if (next == written_) {
        return;
    }
    if (const std::error_code failure = file_.replace(next)) {
        // Forgetting the last text makes the next call try again even if the tiles are back to
        // what was written before the failure; otherwise the comparison above would skip it and
        // the recovery would go unreported.
        written_.clear();
        report_.failed("cannot write the state file \"" + path_.string() +
                       "\": " + failure.message());
        return;
    }
    written_ = std::move(next);
    report_.succeeded("the state file \"" + path_.string() + "\" is written again");
}

} // namespace thermavik::program
