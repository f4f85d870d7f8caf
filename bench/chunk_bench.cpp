// The whole path of one 60-byte chunk without a display: the receive handler, DecodeFrame,
// the history and the chart's drawing into its model.

#include "bench_monitor.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ChunkPath(benchmark::State& state) {
    thermavik::bench::BenchMonitor monitor;
    std::vector<std::vector<std::uint8_t>> chunks;
    for (int i = 0; i < 64; ++i) {
        chunks.push_back(thermavik::bench::BenchMonitor::Chunk(20 + i % 8, i % 16));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        monitor.port.feed(chunks[i++ % chunks.size()]);
        benchmark::DoNotOptimize(monitor.app.monitor.state.HistY[299]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkPath);

} // namespace

BENCHMARK_MAIN();
