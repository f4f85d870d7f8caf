#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace thermavik::board {

// The boards' ends of their lines: a new pseudo-terminal each, raw at 57600 8N1, written
// without waiting. A board streams whether anyone listens or not: while no reader has its far
// end open nothing is written, and what a reader does not take in time is lost, as on a cable.
// Windows has no pseudo-terminals: there the lines fail with std::errc::not_supported.
class FleetLines {
public:
    // `count` pseudo-terminals; `failure` says why when they cannot all be had (the limit of
    // open files raised first where it is too low for them).
    FleetLines(int count, std::string& failure);
    ~FleetLines();
    FleetLines(const FleetLines&) = delete;
    FleetLines& operator=(const FleetLines&) = delete;

    int size() const { return int(paths_.size()); }
    const std::string& path(int index) const { return paths_[std::size_t(index)]; }

    // Looks at every line at once: which far ends a reader holds, and drops what readers
    // sent (the board never reads).
    void look();
    // Whether a reader held the line's far end at the last look().
    bool heard(int index) const { return heard_[std::size_t(index)] != 0; }
    // One write of the bytes to a line that is heard; what it does not take is lost.
    void send(int index, const std::vector<std::uint8_t>& bytes);
    // Whether the reader has taken every byte written to the line, as closing it throws away
    // what its reader has not: its queue seen empty at two calls running (bytes on their way
    // into it are not counted yet), or no reader holds the line. A queue that cannot be seen
    // (a reader that holds its end alone) is not taken.
    bool taken(int index);
    // Ends the line: its reader sees the board go.
    void close(int index);
    bool isOpen(int index) const { return fds_[std::size_t(index)] >= 0; }

    // Links DIR/NAME to each line's far end (names[i] for line i), replacing a link of that
    // name and nothing else; removed again at the end if they still lead there. An empty
    // result when all are made, else why not.
    std::string link(const std::string& folder, const std::vector<std::string>& names);

private:
    void unlink();

    std::vector<int> fds_;
    std::vector<std::string> paths_;
    std::vector<char> heard_;
    std::vector<char> seenEmpty_; // how many calls of taken() running saw the queue empty
    int folder_ = -1;
    std::vector<std::string> linked_;
};

} // namespace thermavik::board
