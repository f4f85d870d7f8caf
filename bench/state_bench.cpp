// The state file's parts: serialising the whole displayed state after a chunk (the chart's
// drawing included), and replacing the file with it.

#include "app/state_file.h"
#include "app/state_json.h"
#include "bench_monitor.h"
#include "os/atomic_file.h"

#include <benchmark/benchmark.h>

namespace {

using thermavik::bench::BenchMonitor;

// A new chunk before each serialisation, its temperature moving by a sixteenth.
void BM_StateJson(benchmark::State& state) {
    BenchMonitor monitor;
    for (int n = 0; n < 300; ++n) {
        monitor.port.feed(BenchMonitor::Chunk(25, n % 2));
    }
    int n = 0;
    thermavik::app::StateJsonWriter json; // as the state file uses it
    for (auto _ : state) {
        state.PauseTiming();
        monitor.port.feed(BenchMonitor::Chunk(25, n++ % 3));
        state.ResumeTiming();
        benchmark::DoNotOptimize(json.write(monitor.app).data());
    }
    std::size_t bytes = 0;
    for (const std::string_view piece : json.write(monitor.app)) {
        bytes += piece.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_StateJson)->Unit(benchmark::kMicrosecond);

// The state file's whole write after a chunk: serialising, and replacing the file with it.
void BM_StateFile(benchmark::State& state) {
    BenchMonitor monitor;
    for (int n = 0; n < 300; ++n) {
        monitor.port.feed(BenchMonitor::Chunk(25, n % 2));
    }
    int n = 0;
    thermavik::app::StateFile file(monitor.dir / "state.json");
    for (auto _ : state) {
        state.PauseTiming();
        monitor.port.feed(BenchMonitor::Chunk(25, n++ % 3));
        state.ResumeTiming();
        file.write(monitor.app);
    }
}
BENCHMARK(BM_StateFile)->Unit(benchmark::kMicrosecond);

void BM_ReplaceFile(benchmark::State& state) {
    BenchMonitor monitor;
    for (int n = 0; n < 300; ++n) {
        monitor.port.feed(BenchMonitor::Chunk(25, n % 2));
    }
    const std::string json = thermavik::app::StateJson(monitor.app);
    const auto path = monitor.dir / "state.json";
    for (auto _ : state) {
        benchmark::DoNotOptimize(thermavik::os::ReplaceFile(path, json, false));
    }
}
BENCHMARK(BM_ReplaceFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
