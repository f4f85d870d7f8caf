// The receive path under arbitrary input: chunks of 0 to 60 bytes as the input chooses,
// interleaved with flush ticks, supervision ticks, other port events and a vanishing port,
// run against the real handlers on the in-memory port and the recording toolkit.
//
// Input: a control byte, then for a chunk its bytes. Control 0x00-0xEF: a chunk of
// (control % 61) bytes; 0xF0-0xF7 a flush tick; 0xF8-0xFB a supervision tick; 0xFC another
// port event; 0xFD the port vanishes and is picked again.

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "serial/memory_comm_port.h"
#include "telemetry/frame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>

namespace {

using namespace thermavik;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

// A counter only grows by one or falls back to zero, and never goes below zero.
void CheckCounter(std::int32_t before, std::int32_t after, const char* what) {
    Check(after >= 0, what);
    Check(after == 0 || after == before || after == before + 1 ||
              (before == INT32_MAX && after == INT32_MAX),
          what);
}

// Written once: the only pick the input can make writes the same port again.
const std::filesystem::path& SettingsFile() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("thermavik-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "ComRs") << " 3 \r\n";
        return dir / "ComRs";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::MainWindow window;
    serial::MemoryCommPort port;
    core::RecordingDesktop desktop;
    app::MonitorApp app(window, port, desktop, SettingsFile());
    app.load();
    core::MonitorState& s = app.monitor.state;
    const std::string kSentinel = "\x01unset";

    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t control = data[i++];
        const core::MonitorState before = s;
        if (control < 0xF0) {
            const std::size_t n = std::min<std::size_t>(control % 61, size - i);
            const std::vector<std::uint8_t> chunk(data + i, data + i + n);
            i += n;
            // The port holds exactly this chunk when the event comes.
            port.setInBufferCount(0);
            port.queue(chunk);
            s.RawDataText = kSentinel;
            port.raiseEvent(core::kCommEventReceive);

            // What the handler must have done, worked out from the bytes alone.
            const std::string_view text(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            const std::size_t found = text.find(telemetry::kMarker);
            const bool marker = found != std::string_view::npos;
            const bool decodable =
                marker && found + 1 <= 30 && found + telemetry::kFrameLength <= chunk.size();
            const bool decoded = s.RawDataText != kSentinel || s.SumErrCount != before.SumErrCount;
            Check(decoded == decodable, "decoded exactly the frames at 1 to 30 wholly inside");
            Check(s.FramePos == (marker ? int(found + 1) : 1), "FramePos");
            if (s.RawDataText != kSentinel) {
                const std::uint8_t* frame = chunk.data() + found;
                Check(telemetry::FrameChecksum(frame) == frame[telemetry::offset::kChecksum],
                      "accepted only with a holding checksum");
            } else {
                s.RawDataText = before.RawDataText;
            }
            Check(s.IdleTicks == 0, "a receive event resets the silence count");
        } else if (control < 0xF8) {
            window.Timer1ms.tick();
            Check(!window.Timer1ms.enabled(), "one flush per arming");
        } else if (control < 0xFC) {
            window.Timer1.tick();
            Check(!window.LEDM.visible(), "the grey LED is gone after a tick");
        } else if (control == 0xFC) {
            port.raiseEvent(5);
            Check(s.IdleTicks == before.IdleTicks, "other events change nothing");
        } else if (control == 0xFD) {
            port.vanish();
            window.Timer1.tick();
            Check(window.Label3.caption() == "通信中断，系统未联机！", "a closed port is reported");
            window.comdk.userPicks(2);
            Check(port.portOpen(), "a pick reopens the port");
        }
        CheckCounter(before.SyncErrCount, s.SyncErrCount, "SyncErrCount");
        CheckCounter(before.SumErrCount, s.SumErrCount, "SumErrCount");
        CheckCounter(before.IdleTicks, s.IdleTicks, "IdleTicks");
        Check(s.HistY[core::kTrendPoints] == 0, "HistY(301) stays 0");
        Check(before.Synced == core::kFalse || s.Synced == core::kTrue, "Synced never clears");
    }
    return 0;
}
