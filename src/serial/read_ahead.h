#pragma once

#include "telemetry/frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace thermavik::serial {

// What a port has read from its driver and not yet handed to the receive handler.
//
// The board writes a frame at a time, so a write starts with the frame marker, which is how
// the stream finds its frames again. A flush drops what waits up to the next write's start, or
// all of it when none was read: the stale rest of a broken write goes, a whole frame that
// already waits stays. A drained port reads many writes at once; a flush within its hand-over
// happens, for the handlers, at the moment of a chunk, and leaves the system's buffer alone,
// since what waits there arrived after the drain's read and so after that moment.
class ReadAhead {
public:
    // `writeStart`: the bytes every write of the board starts with; empty, a flush drops
    // everything.
    explicit ReadAhead(std::string writeStart = std::string(telemetry::kMarker))
        : writeStart_(std::move(writeStart)) {}

    void append(const std::uint8_t* bytes, std::size_t count);
    std::size_t size() const { return bytes_.size() - head_; }
    std::size_t take(std::uint8_t* into, std::size_t count);
    // A chunk for the handler: at most `inputLen` bytes (all of them when 0), into `into`,
    // which keeps its storage.
    void takeInput(std::vector<std::uint8_t>& into, int inputLen);
    // Drops up to the next write's start; everything when no start was read.
    void dropBrokenWrite();
    void clear();

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0; // the first byte not yet taken
    std::string writeStart_;
};

// Hands every full chunk of `input` over, one `raise` each, as a port woken at every arrival
// would have, until `raise` returns false (the port closed) or the handler takes nothing.
// After each chunk `between` gets a chunk's time on the line in milliseconds: the chunks of a
// backlog arrived at least that far apart, so a timer a chunk armed for less than that ticked
// before the next chunk, and before anything read after it had arrived.
void HandOver(const ReadAhead& input, std::size_t chunk, int chunkMs,
              const std::function<bool()>& raise, const std::function<void(int)>& between);

} // namespace thermavik::serial
