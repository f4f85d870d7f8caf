// The whole path of one 60-byte chunk without a display: the receive handler, DecodeFrame,
// the trend and the chart's drawing into its model.

#include "bench_monitor.h"

#include <benchmark/benchmark.h>

namespace {

// Chunks of 64 temperatures, fed in turn.
std::vector<std::vector<std::uint8_t>> Chunks() {
    std::vector<std::vector<std::uint8_t>> chunks;
    for (int i = 0; i < 64; ++i) {
        chunks.push_back(thermavik::bench::BenchMonitor::Chunk(20 + i % 8, i % 16));
    }
    return chunks;
}

void BM_ChunkPath(benchmark::State& state) {
    thermavik::bench::BenchMonitor monitor;
    const auto chunks = Chunks();
    std::size_t i = 0;
    for (auto _ : state) {
        monitor.port.feed(chunks[i++ % chunks.size()]);
        benchmark::DoNotOptimize(monitor.app.monitor.state.HistY[299]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkPath);

// The same with the caches cleared of it before each chunk, as between two chunks of the
// running monitor (ten milliseconds apart, with other programs run meanwhile).
void BM_ChunkPathCold(benchmark::State& state) {
    thermavik::bench::BenchMonitor monitor;
    const auto chunks = Chunks();
    std::vector<std::uint64_t> other(std::size_t(state.range(0)) << 17); // range(0) MB
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::uint64_t& word : other) {
            word = ++n;
        }
        benchmark::ClobberMemory();
        state.ResumeTiming();
        monitor.port.feed(chunks[i++ % chunks.size()]);
        benchmark::DoNotOptimize(monitor.app.monitor.state.HistY[299]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkPathCold)->Arg(2)->Arg(64)->Iterations(300);

} // namespace

BENCHMARK_MAIN();
