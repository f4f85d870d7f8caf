#include "serial/receiver.h"

#include "core/monitor.h"
#include "telemetry/decode_frame.h"
#include "telemetry/frame.h"

#include <algorithm>

namespace thermavik::serial {

using core::kFalse;
using core::kTrue;
using telemetry::kMarker;

namespace {
// Stands for every byte of 0x80 or more: it never occurs in the marker.
constexpr char kHighByte = '?';

// A short read (the buffer was emptied between the event and the read) can hold a marker
// whose frame runs past the chunk's end; such a frame is never decoded.
bool Decodable(const core::MonitorState& s) {
    const bool wholeFrame =
        std::size_t(s.FramePos - 1) + telemetry::kFrameLength <= s.RxBytes.size();
    return s.FramePos >= 1 && s.FramePos <= kDecodeLimit && wholeFrame;
}
} // namespace

void OnCommReceived(core::Monitor& m) {
    core::MonitorState& s = m.state;
    m.chunkGaveReading = false;
    if (m.MSComm1.commEvent() != core::kCommEventReceive) {
        return;
    }
    m.MSComm1.takeInput(s.RxBytes);
    s.RxText.resize(s.RxBytes.size()); // written over in place: a chunk of each event
    std::transform(s.RxBytes.begin(), s.RxBytes.end(), s.RxText.begin(),
                   [](std::uint8_t b) { return b < 0x80 ? char(b) : kHighByte; });
    s.IdleTicks = 0;

    const std::size_t found = s.RxText.find(kMarker);
    s.FramePos = found == std::string::npos ? 1 : std::int16_t(found + 1);
    s.MarkerText.assign(s.RxText, std::size_t(s.FramePos - 1), kMarker.size());
    if (s.MarkerText != kMarker) {
        core::SaturatingIncrement(s.SyncErrCount);
        return;
    }

    if (s.FramePos == 1) {
        s.SyncErrCount = 0;
        s.Synced = kTrue;
    } else if (s.FramePos >= kFlushLimit || s.Synced != kFalse) {
        m.window.Timer1ms.setEnabled(true);
    }

    if (Decodable(s)) {
        telemetry::DecodeFrame(m); // sets chunkGaveReading when it accepts the frame
    }
}

void FlushTick(core::Monitor& m) {
    if (m.state.FramePos != 1 && m.MSComm1.portOpen()) {
        m.MSComm1.setInBufferCount(0);
    }
    m.window.Timer1ms.setEnabled(false);
}

} // namespace thermavik::serial
