/*
 * Simulates many boards against one clock. Each board gets its own copy of the common options,
 * changed by its number, and its own stream. pass() then pulls pieces from each stream until that
 * board's clock reaches the given time, collecting the bytes in `due`. The next pass clears `due`,
 * so a caller has to take the bytes between passes.
 */
#include "board/fleet.h"

#include <algorithm>

namespace thermavik::board {

namespace {
constexpr std::uint8_t kDs18b20Family = 0x28;

// A well-mixed 64-bit value of the seed (splitmix64's finaliser).
std::uint64_t Mix(std::uint64_t x) {
    // Without this addition a seed of 0 would stay 0 through the shifts and multiplications below.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}
} // namespace

std::array<std::uint8_t, 8> FleetSensorId(std::uint64_t seed, int number) {
    // Seven bytes wrap only after 2^56 boards.
    const std::uint64_t serial = Mix(seed) + std::uint64_t(number);
    std::array<std::uint8_t, 8> id{};
    id[0] = kDs18b20Family;
    for (std::size_t i = 1; i < id.size(); ++i) {
        // Most significant byte first: id[1] takes bits 48 to 55 and id[7] the lowest 8. The top
        // byte of `serial` is not used.
        id[i] = std::uint8_t(serial >> (8 * (id.size() - 1 - i)));
    }
    return id;
}

Options BoardOptions(const Options& common, int number, int count) {
    Options o = common;
    o.sensorId = FleetSensorId(common.seed, number);
    o.seed = common.seed + std::uint64_t(number - 1);
    // With 4 boards and a period of 40 s the phases are 0, 10, 20 and 30 s ahead of the common
    // one.
    o.wavePhase = common.wavePhase + common.wavePeriod * double(number - 1) / double(count);
    return o;
}

std::string BoardName(int number, int count) {
    const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
    std::string digits = std::to_string(number);
    // Board 7 of 1000 becomes "board-0007". The min() keeps the unsigned subtraction from wrapping
    // if the number has more digits than the width.
    digits.insert(0, width - std::min(width, digits.size()), '0');
    return "board-" + digits;
}

Fleet::Fleet(const Options& common, int count, const std::vector<std::vector<Step>>& scripts) {
    for (int number = 1; number <= count; ++number) {
        const bool scripted = !scripts.empty();
        // Built in place in a deque, which does not move its elements when it grows at the end:
        // each stream holds references to the board and options beside it. With 3 scripts, board 5
        // runs index 4 % 3 = 1, the second.
        boards_.emplace_back(BoardOptions(common, number, count),
                             scripted ? scripts[std::size_t(number - 1) % scripts.size()]
                                      : std::vector<Step>{},
                             scripted);
    }
}

void Fleet::pass(double now, const BoardStream::Reached& reached) {
    for (Member& m : boards_) {
        m.due.clear();
        // The same step's file once a pass: a fleet cannot look for a file at every frame.
        const Step* looked = nullptr;
        bool there = false;
        advance(m, now, [&](const Step& step) {
            if (&step != looked) {
                looked = &step;
                there = reached(step);
            }
            return there;
        });
    }
}

void Fleet::advance(Member& m, double now, const BoardStream::Reached& reached) {
    // The last piece may carry the clock beyond `now`; the excess is kept, so the next pass makes
    // that much less and the rate holds over time.
    while (!m.ended && m.clock < now) {
        Piece p = m.stream.next(reached);
        switch (p.kind) {
        case Piece::Kind::End:
            m.ended = true;
            break;
        case Piece::Kind::Silence:
            m.clock += p.seconds;
            break;
        case Piece::Kind::Drop:
            m.dropping += p.count;
            break;
        case Piece::Kind::Bytes: {
            // Left-out bytes take their time on the line as the others do.
            m.clock += double(p.bytes.size()) / m.options.rate;
            // A drop can span pieces: with 40 to leave out and 30-byte frames, the first frame
            // goes entirely and the second loses its first 10 bytes.
            const auto skip = std::min<std::size_t>(std::size_t(m.dropping), p.bytes.size());
            m.dropping -= long(skip);
            m.due.insert(m.due.end(), p.bytes.begin() + std::ptrdiff_t(skip), p.bytes.end());
            break;
        }
        }
    }
}

bool Fleet::allEnded() const {
    return std::all_of(boards_.begin(), boards_.end(), [](const Member& m) { return m.ended; });
}

} // namespace thermavik::board
