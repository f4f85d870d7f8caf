// The whole path of one 60-byte chunk without a display: the receive handler, DecodeFrame,
// the history and the chart's drawing into its model.

#include "app/monitor_app.h"
#include "serial/memory_comm_port.h"
#include "telemetry/frame.h"
#include "ui/main_window.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace thermavik;

std::vector<std::uint8_t> Chunk(int whole, int frac) {
    telemetry::FrameFields f;
    f.tempWhole = std::uint8_t(whole);
    f.tempFrac = std::uint8_t(frac);
    const auto frame = telemetry::EncodeFrame(f);
    std::vector<std::uint8_t> chunk(frame.begin(), frame.end());
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    return chunk;
}

void BM_ChunkPath(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "thermavik-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ComRs") << " 3 \r\n";
    ui::MainWindow window;
    serial::MemoryCommPort port;
    ui::RecordingDesktop desktop;
    app::MonitorApp app(window, port, desktop, dir / "ComRs");
    app.load();
    std::vector<std::vector<std::uint8_t>> chunks;
    for (int i = 0; i < 64; ++i) {
        chunks.push_back(Chunk(20 + i % 8, i % 16));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        port.feed(chunks[i++ % chunks.size()]);
        benchmark::DoNotOptimize(app.monitor.state.HistY[299]);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChunkPath);

} // namespace

BENCHMARK_MAIN();
