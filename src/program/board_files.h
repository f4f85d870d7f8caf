#pragma once

#include "app/monitor_app.h"
#include "options/options.h"
#include "os/record_file.h"
#include "outputs/record.h"
#include "platform/state_file/state_writer.h"

#include <map>
#include <memory>
#include <string>

namespace thermavik::program {

class BoardFiles;

// The names in files of the boards of one process, each with the board that has it.
using BoardNames = std::map<std::string, BoardFiles*>;

// The record and the state file of one board among many, under the name {board} gives them:
// the port's until a frame names the board, its sensor ID from then on. A new name ends the
// file of the old one (its last row, its last state) and goes on in the file of the new. A
// sensor ID that another board of the process has already is not taken: two writers of one
// file would mix their rows; but a board whose port is closed (its adapter pulled) gives its
// sensor ID up to the port the board turns up at, and goes on under its port's name.
class BoardFiles : public app::MonitorObserver {
public:
    BoardFiles(const Options& options, app::MonitorApp& monitor, BoardNames& names);
    ~BoardFiles() override;
    BoardFiles(const BoardFiles&) = delete;
    BoardFiles& operator=(const BoardFiles&) = delete;

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override;
    // The program ends: the last row and the last state.
    void finish();
    // Where the board is recorded now; empty when it is not.
    const std::string& recording() const { return recordPath_; }

private:
    void follow(const core::Monitor& m);
    std::string nameOf(const core::Monitor& m);
    // Another board has taken this one's name: its files go on under the port's name.
    void yieldName();
    void startState(const std::string& path, bool anotherBoard);
    void startRecord(const std::string& path);
    void stopRecord();

    const Options& options_;
    app::MonitorApp& monitor_;
    BoardNames& names_;
    std::string name_;       // the one this board has in names_, empty before the first event
    std::string refusedId_;  // the ID of another board, said once
    std::string followedId_; // the sensor ID the files were last chosen for
    bool settled_ = false;   // the name came from it, not from the port for want of it
    std::string recordPath_;
    std::string statePath_;
    std::unique_ptr<platform::StateWriter> state_;
    std::unique_ptr<os::RecordFile> recordFile_;
    std::unique_ptr<outputs::Recorder> recorder_;
};

} // namespace thermavik::program
