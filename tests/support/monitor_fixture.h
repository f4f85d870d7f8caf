#pragma once

#include "app/monitor_app.h"
#include "core/main_window.h"
#include "serial/memory_comm_port.h"
#include "support/files.h"
#include "telemetry/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace thermavik::testing {

// The whole monitor on the in-memory port and the recording desktop, its handlers bound as
// in the program.
class MonitorFixture : public ::testing::Test {
protected:
    core::MainWindow window;
    serial::MemoryCommPort port;
    core::RecordingDesktop desktop;
    TempDir dir;
    app::MonitorApp app{window, port, desktop, dir.path() / "ComRs"};
    core::Monitor& m = app.monitor;
    core::MonitorState& s = app.monitor.state;

    std::filesystem::path comRs() const { return dir.path() / "ComRs"; }

    // Starts up with "ComRs" naming the given port, which opens.
    void startOn(int portNumber = 3) {
        WriteBytes(comRs(), " " + std::to_string(portNumber) + " \r\n");
        app.load();
        ASSERT_TRUE(port.portOpen());
        port.log.clear();
        port.flushes = 0;
    }

    // A 60-byte chunk with the frame at the 1-based position, the rest filled with fill.
    static std::vector<std::uint8_t> Chunk(const telemetry::FrameFields& f, int position = 1,
                                           std::uint8_t fill = 0x55) {
        std::vector<std::uint8_t> chunk(60, fill);
        const auto frame = telemetry::EncodeFrame(f);
        for (std::size_t i = 0; i < frame.size() && std::size_t(position - 1) + i < 60; ++i) {
            chunk[std::size_t(position - 1) + i] = frame[i];
        }
        return chunk;
    }

    // A frame of the given temperature in degrees and sixteenths.
    static telemetry::FrameFields At(int whole, int sixteenths = 0, bool negative = false) {
        telemetry::FrameFields f;
        f.tempWhole = std::uint8_t(whole);
        f.tempFrac = std::uint8_t(sixteenths);
        f.signFlag = negative ? telemetry::kNegativeSign : 0;
        return f;
    }

    void receive(const telemetry::FrameFields& f, int position = 1) {
        port.feed(Chunk(f, position));
    }

    std::string caption(const core::Label& l) const { return l.caption(); }
};

} // namespace thermavik::testing
