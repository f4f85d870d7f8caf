#include "board/rated_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace thermavik::board {

namespace {
// The longest single sleep, so that a stop request is seen promptly during a long silence.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(50);
// The longest wait at the end for the reader to take the last bytes.
constexpr auto kLastBytesBound = std::chrono::milliseconds(1000);

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "thermavik-board: %s\n", message.c_str());
    std::exit(2);
}

TerminalLine Open(const Options& o) {
    std::error_code ec;
    if (o.device.empty()) {
        TerminalLine line = TerminalLine::OpenPseudoTerminal(ec);
        if (ec == std::errc::not_supported) {
            Fail("cannot make a pseudo-terminal on this system: give --device with one end of a "
                 "pair of virtual serial ports");
        }
        if (ec) {
            Fail("cannot make a pseudo-terminal: " + ec.message());
        }
        return line;
    }
    TerminalLine line = TerminalLine::OpenDevice(o.device, ec);
    if (ec) {
        Fail("cannot open " + o.device + ": " + ec.message());
    }
    return line;
}
} // namespace

RatedLine::RatedLine(const Options& o, const volatile std::sig_atomic_t& stop)
    : options_(o), stop_(stop), line_(Open(o)), next_(std::chrono::steady_clock::now()) {}

RatedLine::~RatedLine() = default;

void RatedLine::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop_) {
        if (dropping_ > 0) {
            const std::size_t skip =
                std::min<std::size_t>(std::size_t(dropping_), bytes.size() - done);
            dropping_ -= long(skip);
            done += skip;
            continue;
        }
        std::error_code ec;
        const std::size_t n = line_.write(bytes.data() + done, bytes.size() - done, ec);
        if (n > 0) {
            done += n;
        } else {
            // Nobody has the other end open (the monitor is not started yet, or was
            // closed): wait and try again rather than end the stream.
            wait(0.05);
        }
    }
    if (!options_.asFastAsPossible) {
        advance(double(bytes.size()) / options_.rate);
    }
    drain();
}

void RatedLine::wait(double seconds) {
    if (options_.asFastAsPossible) {
        next_ = std::chrono::steady_clock::now();
    }
    advance(seconds);
}

void RatedLine::advance(double seconds) {
    next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_) {
            break;
        }
        std::this_thread::sleep_until(std::min(next_, now + kStopCheckInterval));
    }
}

void RatedLine::finish() {
    if (!stop_) {
        line_.awaitTaken(kLastBytesBound);
    }
}

// The monitor never sends, but whatever comes back must not fill the buffer.
void RatedLine::drain() {
    if (options_.device.empty()) {
        line_.discardInput();
    }
}

} // namespace thermavik::board
