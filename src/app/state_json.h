#pragma once

#include "app/json_writer.h"
#include "app/monitor_app.h"
#include "core/toolkit.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::app {

// Keys of the state that the monitor does not hold itself (the link's quality, which the
// outputs judge), written into the whole object after the rest.
using StateSections = std::function<void(JsonWriter&)>;

// The whole displayed state as one JSON object: controls, state fields, port and event counts,
// then `more`. It is valid UTF-8 whatever the texts hold.
std::string StateJson(const MonitorApp& app, const StateSections& more = {});

// Writes the state as StateJson gives it again and again into buffers that keep their
// capacity. The text comes in three pieces: what stands before the chart's primitives, their
// text, and what follows. The primitives' text is edited in place: the text of those before
// the first one the chart changed since the last write stays where it is, most of the grid
// at every chunk. A control whose revision is unchanged is copied from the last write.
class StateJsonWriter {
public:
    // Joined in order, the pieces are StateJson's text.
    using Pieces = std::array<std::string_view, 3>;

    // Valid until the next call.
    const Pieces& write(const MonitorApp& app, const StateSections& more = {});
    // Whether the last write gave other bytes than the one before; the first one does.
    bool changed() const { return changed_; }

    // The chart's primitives, "op,op,...,op", and where each one's text ends.
    struct OpsText {
        const core::PictureBox* box = nullptr;
        std::uint64_t version = 0; // the box's drawingVersion when the text was written
        std::string text;
        std::vector<std::uint32_t> ends;
    };

    // A list of numbers, its text "n,n,...,n", and where each number's text ends.
    struct NumbersText {
        std::vector<long long> values;
        std::string text;
        std::vector<std::uint32_t> ends;
    };

    // Where each control's text is in the output, and what it showed.
    struct ControlsText {
        struct Kept {
            const core::Control* control;
            unsigned revision;
            std::string caption; // of a frame or a button
            bool afterChart;     // in the tail, not in the head
            std::uint32_t begin, end;
        };
        std::vector<Kept> kept;
    };

private:
    std::string head_, tail_, previousHead_, previousTail_;
    OpsText ops_;
    NumbersText histX_, histY_;
    ControlsText lastControls_, nextControls_; // of the previous head and tail, and of these
    Pieces pieces_;
    bool written_ = false;
    bool changed_ = true;
};

} // namespace thermavik::app
