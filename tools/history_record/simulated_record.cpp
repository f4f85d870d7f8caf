#include "simulated_record.h"

#include "outputs/record.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace thermavik::tools {

namespace {

constexpr std::int64_t kDayS = 86400;
constexpr double kUpper = 30;
constexpr double kLower = 18;

} // namespace

std::int64_t SimulatedRecord::spikeMs() const {
    return startMs + (2 * kDayS + 12 * 3600) * 1000 + 500;
}

std::int64_t SimulatedRecord::linkFaultMs() const {
    return startMs + (3 * kDayS + 9 * 3600) * 1000 + 500;
}

std::int64_t SimulatedRecord::warmSpellMs(int day) const {
    return startMs + (day * kDayS + 14 * 3600) * 1000 + 500;
}

std::int64_t SimulatedRecord::coldSpellMs() const {
    return startMs + (1 * kDayS + 1 * 3600) * 1000 + 500;
}

double SimulatedRecord::temperatureAt(std::int64_t s) const {
    const std::int64_t ms = startMs + s * 1000 + 500;
    if (ms == spikeMs()) {
        return kSpike;
    }
    const double day = 2 * std::numbers::pi * double(s % kDayS) / double(kDayS);
    double t = 24 - 3.5 * std::cos(day) + 0.6 * std::sin(2 * std::numbers::pi * double(s) / 2220);
    // A little noise that a seed fixes, so that each run writes the same file.
    const std::uint32_t noise = std::uint32_t(s * 2654435761u) >> 24;
    t += (double(noise) / 255 - 0.5) * 0.25;
    const std::int64_t intoWarm = ms - warmSpellMs(int(s / kDayS));
    if (intoWarm >= 0 && intoWarm < kWarmSpellS * 1000) {
        t += 4.5;
    }
    const std::int64_t intoCold = ms - coldSpellMs();
    if (intoCold >= 0 && intoCold < kColdSpellS * 1000) {
        t -= 4.5;
    }
    return std::round(t * 16) / 16;
}

long SimulatedRecord::write(std::FILE* out) const {
    std::fputs(std::string(app::kRecordHeader).c_str(), out);
    outputs::Sample s;
    s.sensorId = "28 0A C5 3E 04 00 00 9B";
    s.port = "COM3";
    long rows = 0;
    std::string buffer;
    const std::int64_t seconds = std::int64_t(days) * kDayS;
    const std::int64_t faultFrom = (linkFaultMs() - startMs) / 1000;
    for (std::int64_t i = 0; i < seconds; ++i) {
        s.time = app::Clock::time_point(std::chrono::milliseconds(startMs + i * 1000 + 500));
        const bool inFault = i >= faultFrom && i < faultFrom + kLinkFaultS;
        if (inFault && i != faultFrom) {
            continue; // the record writes nothing while the board is silent
        }
        s.link = inFault ? ui::LinkState::Timeout : ui::LinkState::Ok;
        s.reading = !inFault;
        const double t = temperatureAt(i);
        const bool sensorError = i == faultFrom + kLinkFaultS + 60;
        char text[16];
        std::snprintf(text, sizeof text, "%.4f", t);
        s.temperature = s.reading && !sensorError ? text : "";
        s.sensorStatus = !s.reading ? "" : sensorError ? "error" : "ok";
        s.alarm = !s.reading    ? s.alarm
                  : t >= kUpper ? app::Alarm::High
                  : t <= kLower ? app::Alarm::Low
                                : app::Alarm::None;
        buffer += outputs::RecordRow(s);
        ++rows;
        if (buffer.size() > (1 << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), out);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    return rows;
}

} // namespace thermavik::tools
