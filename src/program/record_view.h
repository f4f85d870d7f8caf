#pragma once

#include "history/history_collector.h"
#include "history/record_reader.h"
#include "options/options.h"
#include "widgets/history_painter.h"

#include <optional>

namespace thermavik::program {

// A record of --record read for --plot or --history FILE, its rows not understood said once on
// stderr; nullopt (said too) when it cannot be read or holds no row.
std::optional<history::LoadedRecord> LoadRecordReported(const std::string& path);

// The limits drawn over a record: the record keeps none, so those the monitor starts with.
history::DrawnLimits RecordLimits(const Options& options);

// The range of --from and --to, each else the record's first or last second.
widgets::HistoryRange RangeOf(const Options& options, const history::History& h);

// Whether `range` holds no second of the record; if so, says so with the record's first and
// last time.
bool SaidEmptyRange(const std::string& path, const widgets::HistoryRange& range,
                    const history::History& h);

// --plot: draws the record into the PNG or SVG of --out without a display. Returns the exit
// status.
int PlotRecord(const Options& options);

// --history FILE: the history window on a record, without the monitor. Returns the exit status.
int ViewRecord(const Options& options, const char* program);

} // namespace thermavik::program
