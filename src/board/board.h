#pragma once

// The acquisition board, simulated: what it sends and when. The stream is made of steps
// (frames at a temperature, silence, bytes without the marker, ...), either read from a
// script or made up from options, and is the same for the same seed.

#include "telemetry/frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace thermavik::board {

// 57600 bit/s with a start and a stop bit around each byte.
constexpr double kLineBytesPerSecond = 5760;

// The board's three temperature bytes for a temperature in degrees, to the nearest sixteenth.
telemetry::FrameFields FieldsFor(double celsius, const telemetry::FrameFields& base = {});

struct Step {
    enum class Kind { Frames, BadFrames, Silence, Garbage, Drop, Sensor, Model, Close };
    Kind kind = Kind::Frames;
    long count = 0;     // frames, bytes, or milliseconds of silence
    double from = 25.5; // temperature of the first frame
    double to = 25.5;   // and of the last: a ramp when they differ
    bool sensorError = false;
    int model = 1;
    std::string until; // frames and silence end early once this file exists; empty: never
};

// Reads a script: one step a line, "#" starts a comment. Throws std::runtime_error with the
// line number on anything it does not know. A step of frames or silence may end with
// "until FILE", kept as written: whoever runs the script says where a relative FILE lies.
std::vector<Step> ParseScript(const std::string& text);

struct Options {
    std::string device; // write here instead of a new pseudo-terminal
    double rate = kLineBytesPerSecond;
    bool asFastAsPossible = false;
    std::uint64_t seed = 1;
    double temperature = 25.5;
    std::optional<double> waveMin, waveMax;
    double wavePeriod = 40; // seconds
    double wavePhase = 0;   // seconds the wave is ahead of the stream
    int noise = 0;          // each frame moves by a random whole number of sixteenths up to this
    std::optional<double> rampTo;
    double rampSeconds = 60;
    int model = 1;
    bool sensorError = false;
    std::optional<std::array<std::uint8_t, 8>> sensorId; // the default board's ID without it
    double badChecksumRate = 0;                          // of frames
    double dropRate = 0;                                 // of frames that lose one byte
    long garbageEvery = 0;                               // frames between bursts
    long garbageBytes = 0;
    double silenceAfter = -1; // seconds of stream before a silence
    double silenceFor = 0;
    long frames = -1;   // then exit; -1 for ever
    std::string script; // with boards, also a folder of scripts
    bool quiet = false;
    int boards = 0;    // pseudo-terminals in one process, each a board; 0 for the one line
    std::string links; // a folder for a link to each board's pseudo-terminal
};

// Makes the bytes of the stream one step at a time.
class Board {
public:
    explicit Board(const Options& options);

    // The bytes of one frame of the option-driven stream at stream time t (seconds), with
    // the faults the options ask for; empty when the stream is silent at t.
    std::vector<std::uint8_t> frameAt(double t, long index);
    std::vector<std::uint8_t> frame(double celsius, bool badChecksum);
    std::vector<std::uint8_t> garbage(long bytes);
    void setSensorError(bool on) {
        base_.sensorStatus = on ? telemetry::kSensorError : telemetry::kSensorWorking;
    }
    void setModel(int model) { base_.modelCode = std::uint8_t(model); }
    double temperatureAt(double t) const;
    std::mt19937_64& random() { return random_; }

private:
    const Options& options_;
    telemetry::FrameFields base_;
    std::mt19937_64 random_;
};

} // namespace thermavik::board
