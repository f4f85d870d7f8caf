#include "wall/wall_model.h"

#include <algorithm>
#include <cctype>

namespace thermavik::wall {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

std::string_view LinkText(const Tile& tile) {
    return tile.offline ? std::string_view("offline") : app::LinkName(tile.link);
}

WallModel::WallModel(BoardNames names, std::function<void(const std::string&)> report)
    : names_(std::move(names)), report_(std::move(report)) {}

void WallModel::update(const BoardUpdate& u, history::Millis now) {
    if (u.kind == BoardUpdate::Kind::Process) {
        process(u);
        return;
    }
    auto found = boards_.find(u.id);
    if (u.kind == BoardUpdate::Kind::Gone) {
        if (found != boards_.end() && !found->second->gone) {
            found->second->gone = true;
            found->second->state.reset();
            found->second->monitors.clear();
            ++revision_;
        }
        return;
    }
    if (u.kind == BoardUpdate::Kind::Availability && !u.online &&
        (found == boards_.end() || found->second->gone)) {
        // A word cleared of a board the wall does not know, or of one whose state was cleared
        // before it (a monitor clears both of a board it leaves): nothing to show again.
        return;
    }
    Board* board = found != boards_.end() ? found->second.get() : admit(u.id, now);
    if (board == nullptr) {
        return;
    }
    ++revision_;
    const bool fresh = board->gone || board->lastState == 0;
    if (fresh) {
        board->lastState = now; // heard of: it has the expiry to send its first state
    }
    board->gone = false;
    if (u.kind == BoardUpdate::Kind::Availability) {
        availability(*board, u);
    } else if (u.retained) {
        lastWord(*board, u, now, fresh);
    } else {
        state(*board, u, now);
    }
}

Board* WallModel::admit(const std::string& id, history::Millis now) {
    if (boards_.size() >= kMostBoards && !makeRoom(now)) {
        if (!saidFull_ && report_) {
            report_("more than " + std::to_string(kMostBoards) +
                    " boards publish and none of the wall's is gone; the board " + id +
                    " is not shown");
        }
        saidFull_ = true;
        return nullptr;
    }
    Board& board = *boards_.emplace(id, std::make_unique<Board>()).first->second;
    board.id = id;
    return &board;
}

// Forgets the board gone longest, with its history: never one that is live, nor one a window
// shows now.
bool WallModel::makeRoom(history::Millis now) {
    if (noRoomAt_ && now >= *noRoomAt_ && now - *noRoomAt_ < history::kSecond) {
        return false; // looked a moment ago: a stream of new boards costs one look a second
    }
    auto oldest = boards_.end();
    for (auto it = boards_.begin(); it != boards_.end(); ++it) {
        const Board& b = *it->second;
        const bool gone = b.gone || offline(b) || now - b.lastState > kForgetAfter;
        if (gone && !(isShown && isShown(b.id)) &&
            (oldest == boards_.end() || b.lastState < oldest->second->lastState)) {
            oldest = it;
        }
    }
    if (oldest == boards_.end()) {
        noRoomAt_ = now;
        return false;
    }
    noRoomAt_.reset();
    if (onForget) {
        onForget(oldest->first);
    }
    boards_.erase(oldest);
    ++forgotten_;
    ++revision_;
    saidFull_ = false; // a board refused later is said again
    return true;
}

void WallModel::state(Board& board, const BoardUpdate& u, history::Millis now) {
    board.state = u;
    board.lastState = now;
    if ((board.lastReading == 0 || board.lastWord) && u.readingTime) {
        // The first state after the wall started, or after the broker's kept one: its reading
        // is as old as it says, though never newer than now.
        board.lastReading = std::min(now, *u.readingTime);
    } else if (u.reading || board.lastReading == 0) {
        board.lastReading = now;
    }
    board.lastWord = false;
    const bool value = u.reading && u.temperature && !u.sensorError;
    board.history.add(now, value ? u.temperature : std::nullopt, u.alarm, u.link);
    if (board.history.first() < now - kHistoryKept - kHistoryTrim) {
        board.history.dropBefore(now - kHistoryKept);
    }
}

// The state the broker kept: shown as old as its reading, and no second of the history.
void WallModel::lastWord(Board& board, const BoardUpdate& u, history::Millis now, bool fresh) {
    const bool live = !fresh && board.state && !board.lastWord;
    board.state = u;
    if (!u.readingTime) {
        // Stale until a live message comes (the tile says so), unless one came already.
        board.lastWord = !live;
        return;
    }
    const history::Millis read = std::min(now, *u.readingTime);
    if (live) {
        // Heard again at a new connection: the newer of what the wall had and what it kept.
        board.lastReading = std::max(board.lastReading, read);
        board.lastState = std::max(board.lastState, read);
        return;
    }
    board.lastWord = true;
    board.lastReading = read;
    board.lastState = read;
}

void WallModel::availability(Board& board, const BoardUpdate& u) {
    if (!u.online) {
        board.monitors.erase(u.monitor);
        return;
    }
    if (board.monitors.size() >= kMostMonitors && !board.monitors.contains(u.monitor)) {
        if (!saidMonitors_ && report_) {
            report_("more than " + std::to_string(kMostMonitors) + " monitors say the " +
                    "availability of the board " + board.id + "; the wall keeps the first " +
                    std::to_string(kMostMonitors));
        }
        saidMonitors_ = true;
        return;
    }
    board.monitors[u.monitor] = *u.online;
}

void WallModel::process(const BoardUpdate& u) {
    if (u.online.value_or(true)) {
        processesDown_.erase(u.monitor);
    } else if (processesDown_.size() < kMostBoards) {
        processesDown_.insert(u.monitor);
    }
    ++revision_;
}

void WallModel::setFilter(std::string text) {
    filter_ = std::move(text);
    ++revision_;
}

std::size_t WallModel::boards() const {
    return std::size_t(std::count_if(boards_.begin(), boards_.end(),
                                     [](const auto& b) { return !b.second->gone; }));
}

const Board* WallModel::board(const std::string& id) const {
    const auto found = boards_.find(id);
    return found == boards_.end() ? nullptr : found->second.get();
}

std::string WallModel::nameOf(const Board& board) const {
    if (const auto named = names_.byId.find(IdKey(board.id)); named != names_.byId.end()) {
        return named->second;
    }
    return board.state && !board.state->sensorId.empty() ? board.state->sensorId : board.id;
}

bool WallModel::offline(const Board& board) const {
    return !board.monitors.empty() &&
           std::none_of(board.monitors.begin(), board.monitors.end(), [this](const auto& m) {
               return m.second && !processesDown_.contains(m.first);
           });
}

Tile WallModel::tileOf(const Board& board, history::Millis now) const {
    Tile tile;
    tile.board = &board;
    tile.name = nameOf(board);
    tile.offline = offline(board);
    if (const std::optional<BoardUpdate>& s = board.state) {
        tile.temperature = s->sensorError ? std::nullopt : s->temperature;
        tile.alarm = s->alarm;
        tile.sensorError = s->sensorError;
        tile.link = s->link;
        tile.degrading = s->quality && s->quality->degrading;
        if (s->temperature || s->readingTime) {
            tile.age = std::max<history::Millis>(0, now - board.lastReading);
        }
    }
    const bool untimed = board.lastWord && !(board.state && board.state->readingTime);
    if (untimed) {
        tile.age.reset(); // a kept state of no known time: how old it is, nobody can say
    }
    tile.stale = untimed || now - board.lastState >= kExpireAfter;
    tile.problem = tile.offline || tile.stale || tile.sensorError ||
                   tile.link != ui::LinkState::Ok || tile.alarm != app::Alarm::None;
    return tile;
}

bool WallModel::matches(const Tile& tile) const {
    if (filter_.empty()) {
        return true;
    }
    const std::string wanted = Lower(filter_);
    return Lower(tile.name).find(wanted) != std::string::npos ||
           Lower(tile.board->id).find(wanted) != std::string::npos ||
           (tile.board->state &&
            Lower(tile.board->state->sensorId).find(wanted) != std::string::npos);
}

std::vector<Tile> WallModel::tiles(history::Millis now) const {
    std::vector<Tile> shown;
    for (const auto& [id, board] : boards_) {
        if (board->gone) {
            continue;
        }
        if (Tile tile = tileOf(*board, now); matches(tile)) {
            shown.push_back(std::move(tile));
        }
    }
    const auto rank = [](const Tile& t) { return t.problem ? 0 : t.degrading ? 1 : 2; };
    std::stable_sort(shown.begin(), shown.end(), [&rank](const Tile& a, const Tile& b) {
        if (rank(a) != rank(b)) {
            return rank(a) < rank(b);
        }
        return a.name != b.name ? a.name < b.name : a.board->id < b.board->id;
    });
    return shown;
}

} // namespace thermavik::wall
