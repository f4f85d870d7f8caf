#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

namespace thermavik::outputs {

// Which port writes the topics of each board when the ports of many boards publish through
// one connection, so that a board moved to another port, or read at two, has one writer. The
// port that most recently began to read a board (a frame named it) owns its topics. A port
// that stops reading it (its link is not ok, or it reads another board) keeps them until
// another port reads the board, which then takes them; one that left the board and whose
// session of it ended owns them no more. While two ports read one board (a wiring mistake)
// the first keeps them, and the mistake is said once, when the second's session of the board
// begins (boards swapped between two ports are no mistake).
class TopicOwners {
public:
    // `gained(port, board)`: the port owns the board's topics after another port (or none)
    // did, so that it says what the broker should keep of the board again.
    explicit TopicOwners(std::function<void(const std::string&, const std::string&)> gained)
        : gained_(std::move(gained)) {}

    // What the port reads now: the board of its last frame (its sensor ID as one word), and
    // whether it reads it (a frame came since its link was last judged not ok).
    void reading(const std::string& port, const std::string& board, bool reads);
    // The port's session of the board began or ended.
    void sessionStarted(const std::string& port, const std::string& board);
    void sessionEnded(const std::string& port, const std::string& board);

    // Whether the port writes the board's topics; a board named for the port is its own.
    bool owns(const std::string& port, const std::string& board) const;
    // Whether a port other than `port` writes the board's topics now.
    bool ownedByAnother(const std::string& port, const std::string& board) const;

private:
    struct Reader {
        std::string board;
        bool reads = false;
        std::string session; // the board of the port's live session, if any
    };

    void leave(const std::string& board, const std::string& port);
    void claim(const std::string& board, const std::string& port);
    void give(const std::string& board, const std::string& port);
    bool reads(const std::string& port, const std::string& board) const;

    std::function<void(const std::string&, const std::string&)> gained_;
    std::map<std::string, Reader> readers_;     // by port
    std::map<std::string, std::string> owners_; // board, the port that owns its topics
    std::set<std::string> saidTwice_;           // boards said to be read at two ports
};

} // namespace thermavik::outputs
