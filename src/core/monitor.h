#pragma once

#include "core/comm_port.h"
#include "core/desktop.h"
#include "core/main_window.h"
#include "core/monitor_state.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace thermavik::core {

// The settings file: the one line that keeps the chosen COM port between runs, in the working
// folder unless the monitor is given another.
constexpr const char* kSettingsFileName = "ComRs";

// The alarm limits in ℃: the high alarm holds at or above the upper one, the low alarm at or
// below the lower one. The lower one is below the upper one.
struct Limits {
    double upper = 30;
    double lower = 18;
};

// What the trend chart and its captions were last drawn from by the decoder, and the
// revisions it left them at. A frame that would draw them again from the same, nothing else
// having changed them since, leaves them as they are: a steady temperature draws nothing.
struct TrendDrawn {
    static constexpr std::size_t kControls = 7; // the chart and its six captions
    bool valid = false;
    bool chartShown = false;
    Flag anyAlarm = kFalse;
    std::string upper, lower, current;
    std::array<std::int32_t, kTrendPoints> histX{};
    std::array<std::int32_t, kTrendPoints + 1> histY{};
    std::array<unsigned, kControls> revisions{};
};

// What every handler works on: the one state record, the window's controls, the serial port,
// the desktop's services and the settings file. Whoever builds the monitor passes them in.
struct Monitor {
    Monitor(core::MainWindow& w, core::CommPort& port, core::Desktop& d,
            std::filesystem::path settings = kSettingsFileName)
        : window(w), MSComm1(port), desktop(d), settingsFile(std::move(settings)) {}

    MonitorState state;
    core::MainWindow& window;
    core::CommPort& MSComm1;
    core::Desktop& desktop;
    std::filesystem::path settingsFile;
    // A port chosen for this run alone: the start-up takes it instead of reading the settings
    // file, and leaves the file as it is.
    std::optional<std::uint8_t> portForThisRun;
    // The port's name in the outputs where a device path, not a COM number, names the port;
    // empty: "COM" and the port's number.
    std::string portName;
    // The limits the start-up writes into the limit texts, which every later comparison, the
    // labels and the chart read.
    Limits limits;
    // Whether the last receive event gave a reading: its chunk held a frame that was decoded
    // and passed its checksum. Cleared as each receive event begins, set by the decoder.
    bool chunkGaveReading = false;
    // Whether anything shows the trend chart's drawing (a window, a state file). Without, the
    // trend and the chart's labels are kept as ever, but no primitive is drawn.
    bool chartShown = true;
    TrendDrawn trendDrawn;
};

} // namespace thermavik::core
