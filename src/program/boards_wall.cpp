#include "program/boards_wall.h"

#include "core/diagnostics.h"
#include "outputs/board_file.h"
#include "platform/desktop/dialog_face.h"
#include "platform/process/qt_shutdown.h"
#include "program/terminal_frontend.h"
#include "program/toolkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>

namespace thermavik::program {

namespace {

// The boards' handlers and timers as without a window, on the event loop of an application
// that has a display for the wall.
class BoardsWallFrontend : public TerminalFrontend {
public:
    BoardsWallFrontend(const Options& options, const char* program)
        : arguments_(options, program), application_(arguments_.argc(), arguments_.argv()) {
        QApplication::setApplicationName("thermavik");
        QGuiApplication::setDesktopFileName("thermavik");
        platform::UseDialogFace();
    }

    QCoreApplication& application() override { return application_; }

private:
    ToolkitArguments arguments_;
    QApplication application_;
};

QString Tr(const char* text) {
    return QCoreApplication::translate("Wall", text);
}

// A board's name as its files have it (a sensor ID as one word, a port's name): nothing that
// could lead the record's name out of its folder, whatever a line sent.
bool FileWord(const std::string& id) {
    return !id.empty() && id.front() != '.' && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
    });
}

} // namespace

bool ShowsBoardsWall(const Options& options) {
    return options.boards && options.wall && options.wallUrl.empty();
}

std::string WallStateFileOf(const Options& options) {
    const bool boards = options.stateFile.find(outputs::kBoardField) != std::string::npos;
    return ShowsBoardsWall(options) && !boards ? options.stateFile : std::string();
}

Options BoardsOptions(const Options& options) {
    Options boards = options;
    if (!WallStateFileOf(options).empty()) {
        boards.stateFile.clear();
    }
    return boards;
}

std::unique_ptr<Frontend> MakeBoardsWallFrontend(const Options& options, const char* program) {
    return std::make_unique<BoardsWallFrontend>(options, program);
}

BoardsWall::BoardsWall(const Options& options, std::string monitorId)
    : options_(options),
      model_(NamesOf(options), [](const std::string& line) { core::Report("wall: " + line); }),
      source_(std::move(monitorId), options.hysteresis),
      window_(
          model_, NowMillis,
          [&options] {
              return history::DrawnLimits{options.limits.upper, options.limits.lower};
          },
          Tr("this monitor's boards")) {
    source_.onUpdate = [this](const wall::BoardUpdate& u) { model_.update(u, NowMillis()); };
    window_.historyOf = [this](const std::string& id) { return source_.historyOf(id); };
    // A board recorded under its name (--record DIR/{board}.csv): its window shows the record.
    if (options.record.find(outputs::kBoardField) != std::string::npos) {
        window_.recordOf = [&options](const std::string& id) {
            return FileWord(id) ? outputs::BoardFilePath(options.record, id) : std::string();
        };
    }
    window_.setSourceState(Tr("monitoring"));
    if (const std::string path = WallStateFileOf(options); !path.empty()) {
        state_.emplace(path);
        window_.onRefresh = [this] { state_->write(model_, NowMillis()); };
    }
    window_.installEventFilter(this);
}

void BoardsWall::show() {
    window_.show();
}

int BoardsWall::finish(int status) {
    if (!options_.screenshot.empty()) {
        SaveScreenshot(window_.grab(), options_.screenshot);
    }
    return status;
}

// Closing the wall ends the program through its usual end, whatever history window is open.
bool BoardsWall::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::Close) {
        platform::EndEventLoops(*QCoreApplication::instance());
    }
    return false;
}

} // namespace thermavik::program
