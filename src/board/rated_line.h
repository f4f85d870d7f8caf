#pragma once

#include "board/board.h"
#include "board/terminal_line.h"

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

namespace thermavik::board {

// Where the bytes go: a new pseudo-terminal or the given device, raw, at the board's line
// settings, at the chosen line rate. Stops early once `stop` is set (by a signal).
class RatedLine {
public:
    RatedLine(const Options& o, const volatile std::sig_atomic_t& stop);
    ~RatedLine();
    RatedLine(const RatedLine&) = delete;
    RatedLine& operator=(const RatedLine&) = delete;

    const std::string& device() const { return line_.peerPath(); }
    void send(const std::vector<std::uint8_t>& bytes);
    // Real time, also away from the line rate: silence must be seen as silence.
    void wait(double seconds);
    void drop(long bytes) { dropping_ += bytes; }
    // The stream ended: every byte sent reaches the reader before the line closes, unless
    // stopped or the reader takes longer than a second.
    void finish();

private:
    void advance(double seconds);
    void drain();

    const Options& options_;
    const volatile std::sig_atomic_t& stop_;
    TerminalLine line_;
    std::chrono::steady_clock::time_point next_;
    long dropping_ = 0;
};

} // namespace thermavik::board
