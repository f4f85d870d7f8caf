// Painting the chart (465 x 465 pixels, the full grid, both limit lines and the 300-point
// curve) with the Qt view, as one paint event does.

#include "platform/chart_painter.h"
#include "ui/main_window.h"

#include "app/monitor_app.h"
#include "serial/memory_comm_port.h"
#include "telemetry/frame.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>

namespace {

using namespace thermavik;

void BM_PaintChart(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "thermavik-paint-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ComRs") << " 3 \r\n";
    ui::MainWindow window;
    serial::MemoryCommPort port;
    ui::RecordingDesktop desktop;
    app::MonitorApp app(window, port, desktop, dir / "ComRs");
    app.load();
    std::vector<std::uint8_t> chunk;
    for (int n = 0; n < 300; ++n) {
        telemetry::FrameFields f;
        f.tempWhole = std::uint8_t(20 + n % 12);
        const auto frame = telemetry::EncodeFrame(f);
        chunk.assign(frame.begin(), frame.end());
        chunk.insert(chunk.end(), frame.begin(), frame.end());
        port.feed(chunk);
    }
    platform::ChartPainter painter;
    QImage target(465, 465, QImage::Format_RGB32);
    int frame = 0;
    for (auto _ : state) {
        // A new frame arrives between two paints, as at the full line rate.
        state.PauseTiming();
        port.feed(chunk);
        ++frame;
        state.ResumeTiming();
        QPainter p(&target);
        painter.paint(p, window.ShiWenQXPicture, QImage());
    }
    benchmark::DoNotOptimize(target.pixel(10, 10));
    std::filesystem::remove_all(dir);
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
