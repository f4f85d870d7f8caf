#pragma once

#include "history/record_reader.h"
#include "os/regular_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

namespace thermavik::widgets {

// Follows a record of --record that grows while it is looked at: the rows appended since the
// last look go into its history, also across its rotation (renamed away, or emptied in place,
// and a new one started at its name). The file followed stays open, so the rows written to it
// just before it was renamed away are read too.
class RecordFollower {
public:
    // `record` was read from `path` up to record.wholeLines; the file at the name is opened
    // by `rules` (a link there refused with noFollow).
    RecordFollower(QString path, history::LoadedRecord& record, os::FileRules rules = {});

    // Reads what was appended since the last call; the window's timer calls it.
    void poll();

private:
    void readOn();
    // Whether the file at the name is no longer the one followed.
    bool replaced(QFile& atName) const;

    QString path_;
    os::FileRules rules_;
    history::RecordParser parser_;
    std::unique_ptr<QFile> file_;
    std::uint64_t offset_ = 0;
    QByteArray head_; // the followed file's first bytes, by which it is known at its name
};

} // namespace thermavik::widgets
