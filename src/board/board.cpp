#include "board/board.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace thermavik::board {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The next word of the line; empty at its end.
std::string NextWord(std::istream& words) {
    std::string word;
    words >> word;
    return word;
}

// Reads an "until FILE" that may close the step, given the word after the step's own.
bool ReadUntil(const std::string& word, std::istream& words, Step& step) {
    return word.empty() || (word == "until" && bool(words >> step.until));
}
} // namespace

telemetry::FrameFields FieldsFor(double celsius, const telemetry::FrameFields& base) {
    telemetry::FrameFields f = base;
    const double magnitude = std::min(std::fabs(celsius), 255.9375);
    const long sixteenths = std::lround(magnitude * 16);
    f.tempWhole = std::uint8_t(sixteenths / 16);
    f.tempFrac = std::uint8_t(sixteenths % 16);
    f.signFlag = celsius < 0 ? telemetry::kNegativeSign : 0x00;
    return f;
}

std::vector<Step> ParseScript(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (const auto hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) {
            continue;
        }
        Step step;
        bool ok = true;
        if (verb == "frames" || verb == "bad") {
            step.kind = verb == "frames" ? Step::Kind::Frames : Step::Kind::BadFrames;
            ok = bool(words >> step.count >> step.from) && step.count >= 0;
            step.to = step.from;
            if (ok) {
                std::string word = NextWord(words);
                if (word == "to") {
                    ok = bool(words >> step.to);
                    word = ok ? NextWord(words) : std::string();
                }
                ok = ok && ReadUntil(word, words, step);
            }
        } else if (verb == "silence") {
            step.kind = Step::Kind::Silence;
            ok = bool(words >> step.count) && step.count >= 0 &&
                 ReadUntil(NextWord(words), words, step);
        } else if (verb == "garbage") {
            step.kind = Step::Kind::Garbage;
            ok = bool(words >> step.count) && step.count >= 0;
        } else if (verb == "drop") {
            step.kind = Step::Kind::Drop;
            ok = bool(words >> step.count) && step.count >= 0;
        } else if (verb == "sensor") {
            step.kind = Step::Kind::Sensor;
            std::string state;
            ok = bool(words >> state) && (state == "error" || state == "ok");
            step.sensorError = state == "error";
        } else if (verb == "model") {
            step.kind = Step::Kind::Model;
            ok = bool(words >> step.model) && step.model >= 0 && step.model <= 255;
        } else if (verb == "close") {
            step.kind = Step::Kind::Close;
        } else {
            ok = false;
        }
        std::string extra;
        if (!ok || (words >> extra)) {
            throw std::runtime_error("script line " + std::to_string(number) + ": cannot read \"" +
                                     line + "\"");
        }
        steps.push_back(step);
    }
    return steps;
}

Board::Board(const Options& options) : options_(options), random_(options.seed) {
    setSensorError(options.sensorError);
    setModel(options.model);
    if (options.sensorId) {
        base_.sensorId = *options.sensorId;
    }
}

double Board::temperatureAt(double t) const {
    if (options_.waveMin && options_.waveMax) {
        const double mid = (*options_.waveMin + *options_.waveMax) / 2;
        const double amplitude = (*options_.waveMax - *options_.waveMin) / 2;
        return mid + amplitude * std::sin(2 * kPi * (t + options_.wavePhase) / options_.wavePeriod);
    }
    if (options_.rampTo) {
        const double progress = std::min(1.0, t / options_.rampSeconds);
        return options_.temperature + (*options_.rampTo - options_.temperature) * progress;
    }
    return options_.temperature;
}

std::vector<std::uint8_t> Board::frame(double celsius, bool badChecksum) {
    const auto bytes = telemetry::EncodeFrame(FieldsFor(celsius, base_));
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    if (badChecksum) {
        out.back() = std::uint8_t(out.back() + 1 + random_() % 255);
    }
    return out;
}

std::vector<std::uint8_t> Board::garbage(long bytes) {
    // Anything but "K" can never start the marker.
    std::vector<std::uint8_t> out(std::size_t(std::max(0L, bytes)));
    for (auto& b : out) {
        do {
            b = std::uint8_t(random_());
        } while (b == 'K');
    }
    return out;
}

std::vector<std::uint8_t> Board::frameAt(double t, long index) {
    if (options_.silenceAfter >= 0 && t >= options_.silenceAfter &&
        t < options_.silenceAfter + options_.silenceFor) {
        return {};
    }
    std::uniform_real_distribution<double> chance(0, 1);
    double celsius = temperatureAt(t);
    if (options_.noise > 0) { // the sensor's last bits flicker
        celsius +=
            std::uniform_int_distribution<int>(-options_.noise, options_.noise)(random_) / 16.0;
    }
    std::vector<std::uint8_t> out = frame(celsius, chance(random_) < options_.badChecksumRate);
    if (options_.dropRate > 0 && chance(random_) < options_.dropRate) {
        out.erase(out.begin() + std::ptrdiff_t(random_() % out.size()));
    }
    if (options_.garbageEvery > 0 && index > 0 && index % options_.garbageEvery == 0) {
        const auto burst = garbage(options_.garbageBytes);
        out.insert(out.begin(), burst.begin(), burst.end());
    }
    return out;
}

} // namespace thermavik::board
