// The reader of a simulated fleet: opens every board's line linked in a folder (as
// thermavik-board --links makes them), reads them all in one poll loop, and prints once a
// second "bytes TOTAL FRAMES-SEEN LINES SECONDS", TOTAL the bytes read from all lines so far,
// FRAMES-SEEN the markers among them, SECONDS since it started reading.
//   fleet_reader DIR

#include "telemetry/frame.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Markers counted across reads: the last few bytes of a read are kept for the next.
struct Counter {
    std::string tail;
    long frames = 0;
    void feed(const char* bytes, std::size_t n) {
        tail.append(bytes, n);
        for (std::size_t at = 0;
             (at = tail.find(thermavik::telemetry::kMarker, at)) != std::string::npos; ++at) {
            ++frames;
        }
        const std::size_t keep = thermavik::telemetry::kMarker.size() - 1;
        tail.erase(0, tail.size() > keep ? tail.size() - keep : 0);
    }
};

std::vector<pollfd> OpenAll(const char* folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<pollfd> lines;
    for (const std::string& name : names) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            std::perror(name.c_str());
            continue;
        }
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        lines.push_back({fd, POLLIN, 0});
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fleet_reader DIR\n");
        return 2;
    }
    std::vector<pollfd> lines = OpenAll(argv[1]);
    std::vector<Counter> counters(lines.size());
    long long total = 0;
    char block[4096];
    const auto start = std::chrono::steady_clock::now();
    auto report = start;
    for (;;) {
        if (::poll(lines.data(), lines.size(), 1000) < 0) {
            return 1;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if ((lines[i].revents & POLLIN) != 0) {
                const ssize_t n = ::read(lines[i].fd, block, sizeof block);
                if (n > 0) {
                    total += n;
                    counters[i].feed(block, std::size_t(n));
                }
            }
        }
        if (std::chrono::steady_clock::now() >= report) {
            long frames = 0;
            for (const Counter& c : counters) {
                frames += c.frames;
            }
            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
            std::printf("bytes %lld %ld %zu %.3f\n", total, frames, lines.size(), since.count());
            std::fflush(stdout);
            report += std::chrono::seconds(1);
        }
    }
}
