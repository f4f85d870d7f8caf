#pragma once

#include "telemetry/frame.h"

#include <cstdint>
#include <vector>

namespace thermavik::testing {

using Bytes = std::vector<std::uint8_t>;
using Micros = long long;

constexpr Micros kWriteGap = 5208; // a 30-byte frame at 5760 bytes a second

// A frame of 20 to 29.9375 degrees, the temperature in sixteenths.
inline Bytes Frame(int sixteenths, bool badChecksum = false) {
    telemetry::FrameFields f;
    f.tempWhole = std::uint8_t(20 + sixteenths / 16 % 10);
    f.tempFrac = std::uint8_t(sixteenths % 16);
    auto frame = telemetry::EncodeFrame(f);
    if (badChecksum) {
        frame[telemetry::offset::kChecksum] ^= 0x5A;
    }
    return {frame.begin(), frame.end()};
}

// One write of the board, at its time from the start.
struct Write {
    Micros at;
    Bytes bytes;
};

// Writes one after the other, a frame's time apart, with silences where asked.
class Stream {
public:
    Stream& frames(int count, bool bad = false) {
        for (int i = 0; i < count; ++i) {
            add(Frame(next_++, bad));
        }
        return *this;
    }
    Stream& add(Bytes bytes) {
        writes.push_back({at_, std::move(bytes)});
        at_ += kWriteGap;
        return *this;
    }
    // A frame that lost `count` bytes in the middle.
    Stream& dropped(std::size_t count) {
        Bytes frame = Frame(next_++);
        frame.erase(frame.begin() + 10, frame.begin() + 10 + std::ptrdiff_t(count));
        return add(frame);
    }
    Stream& silence(Micros ms) {
        at_ += ms * 1000;
        return *this;
    }
    std::vector<Write> writes;

private:
    Micros at_ = 0;
    int next_ = 0;
};

// A burst as a USB adapter delivers it: a 60-byte chunk with its marker at 15, and in the same
// write a whole frame at 22 degrees; then the stream goes on at 25.
inline Stream BurstWithAWholeFrame() {
    Stream stream;
    stream.add(Bytes(7, 0x11)).frames(20); // the start-up's flush drops the stray bytes
    const Bytes head = Frame(80);
    const Bytes next = Frame(81);
    Bytes burst(14, 0x5C);
    burst.insert(burst.end(), head.begin(), head.end());
    burst.insert(burst.end(), next.begin(), next.begin() + 16);
    const Bytes whole = Frame(32);
    burst.insert(burst.end(), whole.begin(), whole.end());
    stream.add(burst);
    for (int i = 0; i < 20; ++i) {
        stream.add(Frame(80));
    }
    return stream;
}

// The streams a drained port must hand over as one woken at every write.
struct StreamCase {
    const char* name;
    Stream stream;
};

inline std::vector<StreamCase> DrainedStreams() {
    std::vector<StreamCase> cases;
    const Bytes frame = Frame(0);
    cases.push_back({"resync from the middle of a frame",
                     Stream().add(Bytes(frame.begin() + 13, frame.end())).frames(60)});
    cases.push_back({"checksum failures",
                     Stream().frames(11).frames(1, true).frames(20).frames(3, true).frames(30)});
    Stream stray;
    for (int i = 0; i < 6; ++i) {
        stray.frames(23 + i).add(Bytes(7, 0x11));
    }
    cases.push_back({"stray bytes, flushed", stray.frames(20)});
    Stream dropped;
    for (int i = 0; i < 6; ++i) {
        dropped.frames(17 + 2 * i).dropped(1 + std::size_t(i) % 3);
    }
    cases.push_back({"dropped bytes, flushed", dropped.frames(20)});
    cases.push_back(
        {"a burst without a frame", Stream().frames(9).add(Bytes(60, 0x22)).frames(30)});
    cases.push_back({"a burst with a whole frame after a broken one", BurstWithAWholeFrame()});
    cases.push_back({"silence and back", Stream().frames(40).silence(5000).frames(40)});
    return cases;
}

} // namespace thermavik::testing
