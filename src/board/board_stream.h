#pragma once

// A board's stream as a sequence of pieces: what the board sends next, or how long it stays
// silent. The same pieces feed one line at its rate or a pass over many boards.

#include "board/board.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace thermavik::board {

// Seconds of one frame at the line rate.
constexpr double kFrameSeconds = double(telemetry::kFrameLength) / kLineBytesPerSecond;

struct Piece {
    enum class Kind { Bytes, Silence, Drop, End };
    Kind kind = Kind::End;
    std::vector<std::uint8_t> bytes; // Bytes: to send
    double seconds = 0;              // Silence: of stream time
    long count = 0;                  // Drop: bytes of the stream to leave out
};

class BoardStream {
public:
    // Whether the file that ends a step is there.
    using Reached = std::function<bool(const Step&)>;

    // The steps of a script, or, with none and `scripted` false, the stream the options make.
    BoardStream(Board& board, const Options& options, std::vector<Step> steps, bool scripted);

    Piece next(const Reached& reached);

private:
    Piece nextScripted(const Reached& reached);
    Piece nextMade();
    void endStep() {
        ++step_;
        done_ = 0;
    }

    Board& board_;
    const Options& options_;
    std::vector<Step> steps_;
    bool scripted_;
    std::size_t step_ = 0;
    long done_ = 0;  // of the step: frames sent, or milliseconds of silence
    long index_ = 0; // of the made stream's frames
};

} // namespace thermavik::board
