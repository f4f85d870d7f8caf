// Latency of the whole receive path with the window shown: from the last byte of a chunk
// written to a pseudo-terminal to that chunk's temperature in the window's model. A writer
// thread plays the board at the line rate; each chunk carries a temperature of its own, so
// the monitor's model tells which chunk it has reached.

#include "app/monitor_app.h"
#include "core/text_value.h"
#include "platform/qt_comm_port.h"
#include "telemetry/frame.h"
#include "ui/main_window.h"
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

constexpr int kSequences = 4096; // every temperature of 0 to 255.9375 in sixteenths
std::array<std::atomic<long long>, kSequences> written{};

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

    ui::MainWindow window;
    platform::QtCommPort port([&device](int) { return std::optional<std::string>(device); });
    ui::RecordingDesktop desktop;
    app::MonitorApp app(window, port, desktop, dir / "ComRs");
    widgets::MainView view(window);
    std::vector<double> latencies;
    std::string seen;
    app.afterEvent = [&] {
        view.sync();
        const std::string& text = app.monitor.state.CurTempText;
        if (text != seen && !text.empty()) {
            seen = text;
            const int sequence = int(std::lround(core::NumericValue(text) * 16)) % kSequences;
            const long long at = written[std::size_t(sequence)].exchange(0);
            if (at != 0) {
                latencies.push_back(double(Now() - at) / 1e6);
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
        for (int n = 1; !stop; ++n) {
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

    if (latencies.size() < 10) {
        std::fprintf(stderr, "latency_probe: only %zu samples\n", latencies.size());
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::size_t(q * double(latencies.size() - 1))]; };
    std::printf("samples %zu p50_ms %.3f p99_ms %.3f max_ms %.3f\n", latencies.size(), at(0.5),
                at(0.99), latencies.back());
    return 0;
}
