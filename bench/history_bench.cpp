// The history window on long records: a repaint of its chart (960 x 480 pixels, the whole
// range or a panned one) on a week and on a month of rows a second, the load of a month's
// record, and the memory a day of buckets takes.

#include "history/record_reader.h"
#include "simulated_record.h"
#include "widgets/history_painter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using thermavik::history::History;
using thermavik::history::LoadRecord;

// The record of `days` days, written once into the temporary folder.
const std::string& RecordFile(int days) {
    static std::map<int, std::string> files;
    auto& path = files[days];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() /
                ("thermavik-bench-" + std::to_string(::getpid()) + "-" + std::to_string(days) +
                 ".csv"))
                   .string();
        thermavik::tools::SimulatedRecord record;
        record.days = days;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        record.write(out);
        std::fclose(out);
    }
    return path;
}

const History& Loaded(int days) {
    static std::map<int, History> histories;
    auto found = histories.find(days);
    if (found == histories.end()) {
        found = histories.emplace(days, LoadRecord(RecordFile(days)).history).first;
    }
    return found->second;
}

void Repaint(benchmark::State& state, bool pan) {
    const int days = int(state.range(0));
    const History& h = Loaded(days);
    thermavik::widgets::HistoryPainter painter;
    QImage target(960, 480, QImage::Format_RGB32);
    const thermavik::history::DrawnLimits limits{30, 18};
    thermavik::widgets::HistoryRange range{h.first(), h.last()};
    const auto step = range.span() / 900; // a pixel or so at a time, as a drag moves it
    for (auto _ : state) {
        if (pan) {
            range.from -= step;
            range.to -= step;
        }
        QPainter p(&target);
        painter.paint(p, target.rect(), h, range, limits);
    }
    benchmark::DoNotOptimize(target.pixel(10, 10));
    state.counters["buckets"] = double(h.buckets());
    state.counters["bytes_per_day"] = double(h.bytes()) / days;
}

void BM_RepaintWhole(benchmark::State& state) {
    Repaint(state, false);
}
BENCHMARK(BM_RepaintWhole)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_RepaintPanned(benchmark::State& state) {
    Repaint(state, true);
}
BENCHMARK(BM_RepaintPanned)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_LoadRecord(benchmark::State& state) {
    const std::string& path = RecordFile(int(state.range(0)));
    long rows = 0;
    for (auto _ : state) {
        const auto record = LoadRecord(path);
        rows = record.rows;
        benchmark::DoNotOptimize(record.history.buckets());
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_LoadRecord)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const int days : {7, 30}) {
        std::filesystem::remove(RecordFile(days));
    }
    return 0;
}
