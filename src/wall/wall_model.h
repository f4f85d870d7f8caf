#pragma once

#include "history/history.h"
#include "wall/board_names.h"
#include "wall/board_source.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace thermavik::wall {

// A board's state reaches the wall at least this often while its monitor runs: a board that
// sent nothing for this long is stale (three refreshes missed), as the broker's other readers
// judge it.
inline constexpr history::Millis kExpireAfter = 30 * history::kSecond;
// The most boards the wall keeps. A further one takes the place of the board gone longest (its
// state cleared, offline, or silent for kForgetAfter); when none is gone, it is said once and
// left out.
inline constexpr std::size_t kMostBoards = 4096;
inline constexpr history::Millis kForgetAfter = 3600 * history::kSecond;
// The most monitors of one board whose availability the wall keeps; a further one is said
// once and passed over, so that a broker's topics cannot grow the wall without end.
inline constexpr std::size_t kMostMonitors = 64;
// What the wall keeps of each board's history: the last four hours, about 115 KB a board,
// so that a thousand boards stay well inside the memory of a desktop. The oldest seconds go
// a few minutes at a time, not with every state.
inline constexpr history::Millis kHistoryKept = 4 * 3600 * history::kSecond;
inline constexpr history::Millis kHistoryTrim = 600 * history::kSecond;
// The sparkline's span.
inline constexpr history::Millis kSparkSpan = 600 * history::kSecond;

// Everything the wall knows of one board.
struct Board {
    std::string id;
    std::optional<BoardUpdate> state;     // the newest state
    std::map<std::string, bool> monitors; // the availability of each of its monitors
    history::Millis lastState = 0; // when the newest state arrived, or the board was first heard of
    history::Millis lastReading = 0; // when its newest reading arrived
    history::History history;        // every second of the last kHistoryKept
    bool gone = false; // its state was cleared: not shown, though a window may show its history
    // Its state is the one the broker kept, with no live message since: the board's last word,
    // as old as its own reading time, and stale at once without one.
    bool lastWord = false;
};

// One tile as the wall shows it.
struct Tile {
    const Board* board = nullptr;
    std::string name; // from the names file, else the sensor ID
    std::optional<double> temperature;
    app::Alarm alarm = app::Alarm::None;
    bool sensorError = false;
    bool offline = false; // every monitor of the board said it is offline, or its process did
    ui::LinkState link = ui::LinkState::Ok;
    std::optional<history::Millis> age; // of the newest reading
    bool stale = false;                 // nothing for kExpireAfter
    bool degrading = false;
    bool problem = false; // an alarm or a fault: sorts first
};

// "ok", "timeout", "sync", "checksum", "closed", or "offline".
std::string_view LinkText(const Tile& tile);

// The boards of a source, in the order the wall shows them: alarms and faults first, then
// degrading links, then the rest, each by name.
class WallModel {
public:
    WallModel(BoardNames names, std::function<void(const std::string&)> report);

    void update(const BoardUpdate& update, history::Millis now);
    // Only the boards whose name or ID holds `text` (case left aside) are shown.
    void setFilter(std::string text);
    const std::string& filter() const { return filter_; }

    std::vector<Tile> tiles(history::Millis now) const;
    std::size_t boards() const;
    // A board the wall knows; it is kept until it makes room for another (see kMostBoards).
    const Board* board(const std::string& id) const;
    // How many boards made room for others: a holder of a Board* looks again when it changed.
    std::uint64_t forgotten() const { return forgotten_; }
    // The name a tile gives the board: from the names file, else its sensor ID.
    std::string nameOf(const Board& board) const;
    // Changes with every update, so a view can tell that it has to look again.
    std::uint64_t revision() const { return revision_; }

    // Whether a window shows the board now: such a board is never forgotten.
    std::function<bool(const std::string& id)> isShown;
    // Before a board is forgotten, with its history: whatever holds it lets go.
    std::function<void(const std::string& id)> onForget;

private:
    // The board of `id`, made if the table has room or can make it; nullptr when refused.
    Board* admit(const std::string& id, history::Millis now);
    bool makeRoom(history::Millis now);
    bool offline(const Board& board) const;
    void state(Board& board, const BoardUpdate& update, history::Millis now);
    void lastWord(Board& board, const BoardUpdate& update, history::Millis now, bool fresh);
    void availability(Board& board, const BoardUpdate& update);
    void process(const BoardUpdate& update);
    Tile tileOf(const Board& board, history::Millis now) const;
    bool matches(const Tile& tile) const;

    BoardNames names_;
    std::function<void(const std::string&)> report_;
    std::map<std::string, std::unique_ptr<Board>> boards_;
    std::set<std::string> processesDown_; // monitors of many boards that said they are offline
    std::string filter_;
    std::uint64_t revision_ = 0;
    std::uint64_t forgotten_ = 0;
    std::optional<history::Millis> noRoomAt_; // when a look for a board to forget found none
    bool saidFull_ = false;
    bool saidMonitors_ = false;
};

} // namespace thermavik::wall
