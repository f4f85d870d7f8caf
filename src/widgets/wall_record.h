#pragma once

#include "history/record_reader.h"
#include "os/named_folder.h"
#include "widgets/record_follower.h"

#include <cstddef>
#include <memory>
#include <string>

namespace thermavik::widgets {

// The most bytes of a board's record read when its window opens: some 800,000 rows.
inline constexpr std::size_t kMostBoardRecord = std::size_t(64) << 20;

// A board's record of --record as the wall opens it for the board's history window: a regular
// file of at most kMostBoardRecord bytes, no link at its name followed nor another user's on
// the way to its folder, then followed as it grows (poll()) as the record viewer follows one.
class WallRecord {
public:
    explicit WallRecord(const std::string& path);

    // Why the record cannot be had ("not a regular file", "Too many levels of symbolic
    // links"); empty when it was read.
    const std::string& error() const { return record_.error; }
    const history::History& history() const { return record_.history; }
    // Reads the rows appended since the last call.
    void poll();

private:
    // The record's folder, opened once with its way checked as the monitor's record's is.
    os::NamedFolder folder_;
    history::LoadedRecord record_;
    std::unique_ptr<RecordFollower> follower_;
};

} // namespace thermavik::widgets
