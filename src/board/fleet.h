#pragma once

// Many simulated boards in one process, at the line rate together: one pass over all of them gives
// each the bytes its stream has due by then, so one timer serves the whole fleet.

#include "board/board.h"
#include "board/board_stream.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace thermavik::board {

// The sensor ID of board `number` (from 1) of a fleet made with `seed`: the DS18B20's family
// code 0x28, then seven bytes counting up from a value the seed picks, so that no two boards of
// a fleet share one and the same seed gives the same IDs.
std::array<std::uint8_t, 8> FleetSensorId(std::uint64_t seed, int number);

// The options of board `number` (from 1) of `count`: the common ones with the board's own
// sensor ID, its own seed (seed + number - 1) and its wave's own phase, number - 1 count-ths
// of a period ahead.
Options BoardOptions(const Options& common, int number, int count);

// The name of board `number`'s link: "board-001", with more digits when `count` needs them.
std::string BoardName(int number, int count);

class Fleet {
public:
    // `scripts` empty: each board sends the stream its options make; else board k runs
    // scripts[(k - 1) % scripts.size()].
    Fleet(const Options& common, int count, const std::vector<std::vector<Step>>& scripts);

    int size() const { return int(boards_.size()); }
    const Options& options(int index) const { return boards_[std::size_t(index)].options; }

    // Gives every board the bytes its stream has due `now` seconds after the start, in
    // due(); a file that ends a step is looked at once a pass at most.
    void pass(double now, const BoardStream::Reached& reached);
    const std::vector<std::uint8_t>& due(int index) const {
        return boards_[std::size_t(index)].due;
    }
    // Whether the board's stream ended (its script closed, its frames all sent).
    bool ended(int index) const { return boards_[std::size_t(index)].ended; }
    bool allEnded() const;

private:
    struct Member {
        Member(Options o, std::vector<Step> steps, bool scripted)
            : options(std::move(o)), board(options),
              stream(board, options, std::move(steps), scripted) {}
        Options options;
        Board board;
        BoardStream stream;
        double clock = 0;  // seconds of stream made so far
        long dropping = 0; // bytes still to leave out
        bool ended = false;
        std::vector<std::uint8_t> due;
    };
    static void advance(Member& m, double now, const BoardStream::Reached& reached);

    std::deque<Member> boards_;
};

} // namespace thermavik::board
