#pragma once

#include "telemetry/frame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace thermavik::board {

// A frame found in a board's stream, as a monitor would take it apart.
struct SeenFrame {
    std::array<std::uint8_t, 8> id{};
    double celsius = 0;
};

// Every whole frame with a good checksum in `bytes`, in order; `bad` counts the rest.
inline std::vector<SeenFrame> FramesIn(const std::vector<std::uint8_t>& bytes, int* bad = nullptr) {
    std::vector<SeenFrame> frames;
    const auto& marker = telemetry::kMarker;
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), marker.begin(), marker.end())) != bytes.end()) {
        if (bytes.end() - at < std::ptrdiff_t(telemetry::kFrameLength)) {
            break;
        }
        const std::uint8_t* f = &*at;
        if (telemetry::FrameChecksum(f) != f[telemetry::offset::kChecksum]) {
            bad != nullptr && ++*bad;
            ++at;
            continue;
        }
        SeenFrame seen;
        std::copy_n(f + telemetry::offset::kSensorId, seen.id.size(), seen.id.begin());
        const double magnitude =
            f[telemetry::offset::kTempWhole] + f[telemetry::offset::kTempFrac] / 16.0;
        seen.celsius =
            f[telemetry::offset::kSignFlag] == telemetry::kNegativeSign ? -magnitude : magnitude;
        frames.push_back(seen);
        at += std::ptrdiff_t(telemetry::kFrameLength);
    }
    return frames;
}

} // namespace thermavik::board
