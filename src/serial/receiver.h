#pragma once

namespace thermavik::core {
struct Monitor;
}

namespace thermavik::serial {

// Marker positions (from 1) that matter: a frame at 30 or before lies wholly in a 60-byte
// chunk; from 32 on the chunk is misaligned even before the stream counts as synchronised.
constexpr int kDecodeLimit = 30;
constexpr int kFlushLimit = 32;

// The port's OnComm: takes one chunk, finds the marker, counts a chunk without it, arms the
// flush of misaligned input, and decodes a frame that lies wholly in the chunk. Sets
// chunkGaveReading when that frame passed its checksum, and clears it otherwise.
void OnCommReceived(core::Monitor& m);

// The one-shot flush tick. It reads FramePos at tick time, so a chunk that arrived in between
// and began with the marker (or held none) cancels it. Does nothing to a closed port.
void FlushTick(core::Monitor& m);

} // namespace thermavik::serial
