#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace thermavik::outputs {

// Which board the broker hears of, judged frame by frame. A sensor ID is taken once the same
// one came in `steadyFrames` frames in a row, so that an ID the line garbled now and then, or
// a board that keeps changing it, switches nothing; a run takes at most `maxBoards` boards,
// and a further one is refused (one that was taken before may come back).
class BoardChoice {
public:
    BoardChoice(int steadyFrames, std::size_t maxBoards)
        : steadyFrames_(steadyFrames), maxBoards_(maxBoards) {}

    enum class Verdict {
        Kept,         // the board stays as it was (or none yet)
        Switched,     // board() is another one now
        FirstRefused, // an ID held but the run has its most boards: said once a run
        Refused,      // the same, not said again
    };
    // A frame that named the sensor, its ID as one word.
    Verdict frame(const std::string& id);

    // The board published for; empty before an ID held.
    const std::string& board() const { return board_; }

private:
    int steadyFrames_;
    std::size_t maxBoards_;
    std::string candidate_;
    int held_ = 0;
    std::string board_;
    std::set<std::string> taken_;
    bool saidRefusal_ = false;
};

} // namespace thermavik::outputs
