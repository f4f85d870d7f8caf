// Latency of the whole receive path with the window shown, put together as the program does
// it (the port drained at the frame interval): from the last byte of a chunk written to a
// pseudo-terminal to the first frame on screen that shows it or a later one. A writer thread
// plays the board at the line rate; each chunk carries a temperature of its own, so the frame
// tells which chunk it has reached. Also counts the frames a second.

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "core/text_value.h"
#include "platform/port/drained_reception.h"
#include "platform/port/qt_comm_port.h"
#include "telemetry/frame.h"
#include "widgets/qt_view.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace thermavik;

constexpr int kSequences = 4096; // every temperature of 0 to 255.9375 in sixteenths: 42 s
std::array<std::atomic<long long>, kSequences> written{};
constexpr int kFrameIntervalMs = 50;
constexpr int kDrainSlackMs = 5;

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    QApplication application(argc, argv);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "latency_probe: no pseudo-terminal\n");
        return 1;
    }
    const std::string device = ::ptsname(master);
    const auto dir = std::filesystem::temp_directory_path() / "thermavik-latency";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ComRs") << " 1 \r\n";

    core::MainWindow window;
    platform::QtCommPort port([&device](int) { return std::optional<std::string>(device); });
    core::RecordingDesktop desktop;
    app::MonitorApp app(window, port, desktop, dir / "ComRs");
    widgets::MainView view(window);
    view.setFrameInterval(kFrameIntervalMs);
    platform::DrainReception(port, view.timers(), window, kFrameIntervalMs);
    port.afterDrain = [&view] { view.showFrameDueWithin(kDrainSlackMs); };
    app.afterEvent = [&view] { view.sync(); };
    // Each frame: when, and the latest chunk it shows.
    std::vector<std::pair<long long, int>> frames;
    view.frameShown = [&] {
        const std::string& text = app.monitor.state.CurTempText;
        if (!text.empty()) {
            const int sequence = int(std::lround(core::NumericValue(text) * 16)) % kSequences;
            if (frames.empty() || frames.back().second != sequence) {
                frames.emplace_back(Now(), sequence);
            }
        }
    };
    view.show();
    app.load();

    std::atomic<bool> stop{false};
    std::thread board([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the port open
        auto next = Clock::now();
        const auto period = std::chrono::microseconds(10417); // 60 bytes at 5760 bytes/s
        for (int n = 1; !stop && n < kSequences; ++n) {
            telemetry::FrameFields f;
            const int sequence = n % kSequences;
            f.tempWhole = std::uint8_t(sequence / 16);
            f.tempFrac = std::uint8_t(sequence % 16);
            const auto frame = telemetry::EncodeFrame(f);
            std::array<std::uint8_t, 60> chunk{};
            std::copy(frame.begin(), frame.end(), chunk.begin());
            std::copy(frame.begin(), frame.end(), chunk.begin() + 30);
            ssize_t done = 0;
            while (done < 60) {
                const ssize_t k = ::write(master, chunk.data() + done, std::size_t(60 - done));
                if (k <= 0) {
                    break;
                }
                done += k;
            }
            written[std::size_t(sequence)] = Now();
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    QTimer::singleShot(int(seconds * 1000), &application, &QApplication::quit);
    QApplication::exec();
    stop = true;
    board.join();
    ::close(master);
    std::filesystem::remove_all(dir);

    // Each chunk's wait for the first frame that shows it or a later one.
    std::vector<double> latencies;
    std::size_t frame = 0;
    for (int n = 1; n < kSequences; ++n) {
        const long long at = written[std::size_t(n)];
        if (at == 0) {
            break;
        }
        while (frame < frames.size() && frames[frame].second < n) {
            ++frame;
        }
        if (frame == frames.size()) {
            break; // written after the last frame
        }
        latencies.push_back(double(frames[frame].first - at) / 1e6);
    }
    if (latencies.size() < 10 || frames.size() < 2) {
        std::fprintf(stderr, "latency_probe: only %zu samples\n", latencies.size());
        return 1;
    }
    const double span = double(frames.back().first - frames.front().first) / 1e9;
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::size_t(q * double(latencies.size() - 1))]; };
    std::printf("samples %zu p50_ms %.3f p99_ms %.3f max_ms %.3f frames_per_s %.1f\n",
                latencies.size(), at(0.5), at(0.99), latencies.back(),
                double(frames.size() - 1) / span);
    return 0;
}
