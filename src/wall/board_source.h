#pragma once

#include "history/history.h"
#include "outputs/sample.h"

#include <functional>
#include <optional>
#include <string>

namespace thermavik::wall {

// How well the line of a board has been doing, as its monitor publishes it when it can.
struct LinkQuality {
    std::optional<double> framesPerSecond;
    std::optional<double> checksumErrorsPerMinute;
    std::optional<double> syncErrorsPerMinute;
    std::optional<double> secondsSinceReading;
    bool degrading = false;
};

// What a source learnt of one board: its state, or only its availability.
struct BoardUpdate {
    std::string id; // the sensor ID as one word ("280AC53E0400009B"), or a port's name
    // Process: the availability of a monitor of many boards as a whole (its connection's will),
    // which stands for every board that monitor publishes.
    enum class Kind { State, Availability, Gone, Process } kind = Kind::State;
    // Of a state.
    std::optional<double> temperature; // none before the first reading and with a sensor error
    std::optional<history::Millis> readingTime;
    bool reading = false; // the state brought a new reading
    bool sensorError = false;
    app::Alarm alarm = app::Alarm::None;
    ui::LinkState link = ui::LinkState::Ok;
    std::string sensorId; // as the board names it ("28 0A C5 3E 04 00 00 9B")
    std::string port;
    std::optional<LinkQuality> quality;
    bool retained = false; // the state the broker kept from before: not a live message
    // Of an availability: which monitor of the board, and whether it says it is online; an
    // empty `monitor` is the board's older single availability.
    std::string monitor;
    std::optional<bool> online; // none: the monitor's word was cleared
};

// Where the wall learns of boards: a broker that the monitors publish to, or the boards of
// this process. The source calls onUpdate on the event thread.
class BoardSource {
public:
    virtual ~BoardSource() = default;
    std::function<void(const BoardUpdate&)> onUpdate;
    // A problem of the source worth saying once (a message not understood, the broker lost).
    std::function<void(const std::string&)> onProblem;
};

} // namespace thermavik::wall
