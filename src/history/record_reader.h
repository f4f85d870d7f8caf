#pragma once

#include "history/history.h"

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
};

// Reads the whole file in blocks of `block` bytes.
LoadedRecord LoadRecord(const std::string& path, std::size_t block = std::size_t(8) << 20);

// The same from text in memory, for the tests.
void ReadRecordText(std::string_view text, LoadedRecord& into);

// What is said once on stderr about rows not understood, empty when every row was:
// "FILE: 12 rows not understood, the first at line 5: ...".
std::string BadRowsMessage(const std::string& name, const LoadedRecord& record);

} // namespace thermavik::history
