/*
 * Turns a script's steps, or the options' scenario, into pieces that the caller pulls one at a
 * time through next(). State lives in the stream between calls: a step index with its progress for
 * scripts, a frame index for the made stream. Steps that only change the board yield no piece, so
 * the loop runs on to the next one. Once the stream has ended, further calls keep returning End.
 */
#include "board/board_stream.h"

#include <algorithm>

namespace thermavik::board {

namespace {
// How often a silence that ends on a file looks for it.
constexpr long kUntilCheckMs = 20;

Piece BytesPiece(std::vector<std::uint8_t> bytes) {
    Piece p;
    p.kind = Piece::Kind::Bytes;
    p.bytes = std::move(bytes);
    return p;
}

Piece SilencePiece(double seconds) {
    Piece p;
    p.kind = Piece::Kind::Silence;
    p.seconds = seconds;
    return p;
}
} // namespace

BoardStream::BoardStream(Board& board, const Options& options, std::vector<Step> steps,
                         bool scripted)
    : board_(board), options_(options), steps_(std::move(steps)), scripted_(scripted) {}

Piece BoardStream::next(const Reached& reached) {
    return scripted_ ? nextScripted(reached) : nextMade();
}

Piece BoardStream::nextScripted(const Reached& reached) {
    while (step_ < steps_.size()) {
        const Step& step = steps_[step_];
        switch (step.kind) {
        case Step::Kind::Frames:
        case Step::Kind::BadFrames:
            if (done_ < step.count && !reached(step)) {
                // The first frame is at `from` and the last at `to`: 5 frames from 20 to 30 give
                // 20, 22.5, 25, 27.5 and 30. A single frame takes share 0, which avoids dividing
                // by zero.
                const double share = step.count > 1 ? double(done_) / double(step.count - 1) : 0;
                ++done_;
                return BytesPiece(board_.frame(step.from + (step.to - step.from) * share,
                                               step.kind == Step::Kind::BadFrames));
            }
            break;
        case Step::Kind::Silence:
            if (done_ < step.count && !reached(step)) {
                const long left = step.count - done_;
                // With a file to wait for, 50 ms goes out as 20, 20 and 10, and reached() is asked
                // before each slice.
                const long slice = step.until.empty() ? left : std::min(left, kUntilCheckMs);
                done_ += slice;
                return SilencePiece(double(slice) / 1000.0);
            }
            break;
        case Step::Kind::Garbage:
            // `step` refers into steps_, not to the index, so it stays valid after endStep().
            endStep();
            return BytesPiece(board_.garbage(step.count));
        case Step::Kind::Drop: {
            Piece p;
            p.kind = Piece::Kind::Drop;
            p.count = step.count;
            endStep();
            return p;
        }
        case Step::Kind::Sensor:
            board_.setSensorError(step.sensorError);
            break;
        case Step::Kind::Model:
            board_.setModel(step.model);
            break;
        case Step::Kind::Close:
            step_ = steps_.size();
            return {};
        }
        endStep();
    }
    return {};
}

Piece BoardStream::nextMade() {
    // A negative `frames` means no limit.
    if (options_.frames >= 0 && index_ >= options_.frames) {
        return {};
    }
    const double t = double(index_) * kFrameSeconds;
    auto bytes = board_.frameAt(t, index_);
    ++index_;
    return bytes.empty() ? SilencePiece(kFrameSeconds) : BytesPiece(std::move(bytes));
}

} // namespace thermavik::board
