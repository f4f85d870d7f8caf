#include "outputs/topic_owners.h"

#include "core/diagnostics.h"

#include <utility>

namespace thermavik::outputs {

namespace {
// Boards said to be read twice are kept to say each once; a line that makes up IDs without
// end fills no memory.
constexpr std::size_t kSaidTwiceKept = 256;
} // namespace

void TopicOwners::reading(const std::string& port, const std::string& board, bool reads) {
    Reader& r = readers_[port];
    const std::string before = std::exchange(r.board, board);
    const bool read = std::exchange(r.reads, reads);
    if (!before.empty() && (before != board || (read && !reads))) {
        leave(before, port);
    }
    if (reads && !board.empty()) {
        claim(board, port);
    }
}

// A port's session of a board begins once the board's ID has held at it for some frames: a
// board another port still reads then is read at both, not just moved between them (the other
// port's next frames would have named its new board by now).
void TopicOwners::sessionStarted(const std::string& port, const std::string& board) {
    readers_[port].session = board;
    const auto it = owners_.find(board);
    if (it == owners_.end() || it->second == port || !reads(it->second, board) ||
        !reads(port, board) || saidTwice_.contains(board) || saidTwice_.size() >= kSaidTwiceKept) {
        return;
    }
    saidTwice_.insert(board);
    core::Report("the sensor " + board + " is read at both " + it->second + " and " + port +
                 " (two boards of one sensor ID, or one board wired to both): " + it->second +
                 " publishes it while it reads it");
}

void TopicOwners::sessionEnded(const std::string& port, const std::string& board) {
    Reader& r = readers_[port];
    if (r.session == board) {
        r.session.clear();
    }
    const auto it = owners_.find(board);
    if (it != owners_.end() && it->second == port && r.board != board) {
        owners_.erase(it); // the port has left the board, and said what it had to of it
    }
}

bool TopicOwners::owns(const std::string& port, const std::string& board) const {
    if (board.empty() || board == port) {
        return true;
    }
    const auto it = owners_.find(board);
    return it != owners_.end() && it->second == port;
}

bool TopicOwners::ownedByAnother(const std::string& port, const std::string& board) const {
    const auto it = owners_.find(board);
    return it != owners_.end() && it->second != port;
}

bool TopicOwners::reads(const std::string& port, const std::string& board) const {
    const auto it = readers_.find(port);
    return it != readers_.end() && it->second.reads && it->second.board == board;
}

// The port no longer reads the board: another that reads it takes its topics; without one the
// port keeps them (it says the board's link, as a monitor of one board does) until it has
// left the board and its session of it ended.
void TopicOwners::leave(const std::string& board, const std::string& port) {
    const auto it = owners_.find(board);
    if (it == owners_.end() || it->second != port) {
        return;
    }
    for (const auto& [other, r] : readers_) {
        if (other != port && r.reads && r.board == board) {
            give(board, other);
            return;
        }
    }
    const Reader& r = readers_[port];
    if (r.board != board && r.session != board) {
        owners_.erase(it);
    }
}

void TopicOwners::claim(const std::string& board, const std::string& port) {
    const auto it = owners_.find(board);
    if (it == owners_.end() || !reads(it->second, board)) {
        give(board, port);
    }
}

void TopicOwners::give(const std::string& board, const std::string& port) {
    std::string& owner = owners_[board];
    if (owner == port) {
        return;
    }
    owner = port;
    gained_(port, board);
}

} // namespace thermavik::outputs
