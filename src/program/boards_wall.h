#pragma once

#include "options/options.h"
#include "program/frontend.h"
#include "program/wall_parts.h"
#include "wall/monitor_source.h"
#include "wall/wall_model.h"
#include "widgets/wall_window.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace thermavik::program {

// Whether the run is the wall of this process's boards: --boards with --wall and no URL.
bool ShowsBoardsWall(const Options& options);

// The wall's own state file: a --state-file that names no {board}; empty when none.
std::string WallStateFileOf(const Options& options);
// The options of each board: those given, without the wall's state file.
Options BoardsOptions(const Options& options);

// The window of the monitor of many boards that runs with the wall of its boards: the
// application with a display, the desktop's box and bell on the terminal as without one.
std::unique_ptr<Frontend> MakeBoardsWallFrontend(const Options& options, const char* program);

// The wall of this process's boards: a tile for each, fed by its own monitor, whose click
// opens the history that monitor gathered. Closing it ends the program.
class BoardsWall : public QObject {
public:
    BoardsWall(const Options& options, std::string monitorId);

    wall::MonitorSource& source() { return source_; }
    widgets::WallWindow& window() { return window_; }
    void show();
    // After the event loop: the picture of --screenshot; returns the run's `status`.
    int finish(int status);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const Options& options_;
    wall::WallModel model_;
    wall::MonitorSource source_;
    widgets::WallWindow window_;
    std::optional<WallStateFile> state_;
};

} // namespace thermavik::program
