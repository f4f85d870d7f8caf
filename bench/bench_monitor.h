#pragma once

// The monitor on the in-memory port, started on COM3, for the benchmarks.

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "serial/memory_comm_port.h"
#include "telemetry/frame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace thermavik::bench {

struct BenchMonitor {
    BenchMonitor() { app.load(); }
    ~BenchMonitor() { std::filesystem::remove_all(dir); }

    // An aligned chunk: two frames of the temperature.
    static std::vector<std::uint8_t> Chunk(int whole, int sixteenths) {
        telemetry::FrameFields f;
        f.tempWhole = std::uint8_t(whole);
        f.tempFrac = std::uint8_t(sixteenths);
        const auto frame = telemetry::EncodeFrame(f);
        std::vector<std::uint8_t> chunk(2 * frame.size());
        std::copy(frame.begin(), frame.end(), chunk.begin());
        std::copy(frame.begin(), frame.end(), chunk.begin() + std::ptrdiff_t(frame.size()));
        return chunk;
    }

    std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("thermavik-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d / "ComRs") << " 3 \r\n";
        return d;
    }();
    core::MainWindow window;
    serial::MemoryCommPort port;
    core::RecordingDesktop desktop;
    app::MonitorApp app{window, port, desktop, dir / "ComRs"};
};

} // namespace thermavik::bench
