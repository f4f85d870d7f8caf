#pragma once

#include "history/history.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace thermavik::history {

// A record of --record read back into a History. The seconds between two rows take the
// states of the first (the record writes a row at every change), up to History::kJoinGap.
struct LoadedRecord {
    History history;
    long rows = 0;          // understood
    long notUnderstood = 0; // foreign or broken rows, the header not counted
    long firstBadLine = 0;  // from 1
    std::string firstBadText;
    std::string error; // the file could not be read; empty when it could
    // The bytes read up to the end of the last whole line: where a growing file goes on.
    std::uint64_t wholeLines = 0;
};

// The longest row read; a longer line is a row not understood. A row of the record is about
// 80 bytes.
constexpr std::size_t kLongestRow = std::size_t(64) << 10;

// Reads a record's text as it comes, in pieces of any size, in one pass: the rows of each
// whole line go into the record at once, an unfinished last line waits for the next piece.
// A quoted field ends with its line at the latest, so a broken quote costs its own row only.
// Into a record that holds rows already, the rows go on from its newest second.
class RecordParser {
public:
    explicit RecordParser(LoadedRecord& into);
    ~RecordParser();
    RecordParser(const RecordParser&) = delete;
    RecordParser& operator=(const RecordParser&) = delete;

    void feed(std::string_view text);
    // The text ended: its last line, if it had no end, is read as a row.
    void end();
    // The bytes fed up to the end of the last whole line.
    std::uint64_t wholeLines() const { return wholeLines_; }

private:
    struct Rows;
    void keep(std::string_view piece);

    std::unique_ptr<Rows> rows_;
    std::string pending_;   // the unfinished line, up to kLongestRow
    bool overlong_ = false; // the unfinished line passed kLongestRow: the rest is skipped
    std::uint64_t wholeLines_ = 0;
    std::uint64_t fed_ = 0;
};

// Reads the whole file in blocks of `block` bytes.
LoadedRecord LoadRecord(const std::string& path, std::size_t block = std::size_t(8) << 20);

// The same from text in memory, for the tests.
void ReadRecordText(std::string_view text, LoadedRecord& into);

// What is said once on stderr about rows not understood, empty when every row was:
// "FILE: 12 rows not understood, the first at line 5: ...".
std::string BadRowsMessage(const std::string& name, const LoadedRecord& record);

} // namespace thermavik::history
