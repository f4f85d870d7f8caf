#pragma once

#include "program/run_settings.h"
#include "widgets/monitor_menu.h"

#include <QString>
#include <functional>

class QWidget;

namespace thermavik::program {

// Where the menu asks for a file: the toolkit's dialogs, or a test's answers. Each gets the
// folder or file to start at and returns the path chosen, empty when cancelled.
struct FileAskers {
    std::function<QString(const QString& start)> recordTo;
    std::function<QString(const QString& start)> recordToOpen;
};
FileAskers DialogFileAskers(QWidget& parent);

// The entries of the main window's context menu, bound to the running monitor.
widgets::MenuEntries WindowMenuEntries(QWidget& view, RunSettings& run,
                                       std::function<void()> openHistory, FileAskers askers);

// The text of About: the version, how COM numbers are found and where the settings are.
QString AboutText(const RunSettings& run);

} // namespace thermavik::program
