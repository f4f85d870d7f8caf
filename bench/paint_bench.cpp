// Painting the chart (465 x 465 pixels, the full grid, both limit lines and the 300-point
// curve) with the Qt view, as one paint event does.

#include "bench_monitor.h"
#include "widgets/chart_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void BM_PaintChart(benchmark::State& state) {
    using thermavik::bench::BenchMonitor;
    BenchMonitor monitor;
    for (int n = 0; n < 300; ++n) {
        monitor.port.feed(BenchMonitor::Chunk(20 + n % 12, 0));
    }
    thermavik::widgets::ChartPainter painter;
    QImage target(465, 465, QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) {
        // A new frame arrives between two paints, as at the full line rate.
        state.PauseTiming();
        monitor.port.feed(BenchMonitor::Chunk(20 + n++ % 12, 0));
        state.ResumeTiming();
        QPainter p(&target);
        painter.paint(p, monitor.window.ShiWenQXPicture, QImage());
    }
    benchmark::DoNotOptimize(target.pixel(10, 10));
    state.counters["layer_rebuilds"] = double(painter.layerRebuilds());
}
BENCHMARK(BM_PaintChart)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
