/*
 * Builds the entries of the window's menu as callbacks that act on RunSettings and show their
 * dialogs over the view. Changes go through RunSettings, and an error it returns is shown in a
 * box. File names come from the FileAskers passed in, so the entries do not depend on how a file
 * is asked for. The callbacks hold the view and the settings by reference, so both must outlive
 * the entries.
 */
#include "program/window_menu.h"

#include "core/diagnostics.h"
#include "options/options.h"
#include "os/port_device.h"
#include "widgets/limits_dialog.h"
#include "widgets/save_dialog.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace thermavik::program {

namespace {

// "MonitorMenu" is the context the translations are looked up under. A text without a translation
// comes back as it is, in English.
QString Text(const char* source) {
    return QCoreApplication::translate("MonitorMenu", source);
}

QString Q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The absolute path of a file of the settings folder, which is the working folder when none
// was given.
QString Shown(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QFileInfo(Q(path)).absoluteFilePath());
}

// Where a file dialog starts: the file chosen last, else a dated name in the documents.
QString StartOfRecord(const RunSettings& run) {
    if (!run.recordFile().empty()) {
        return QString::fromStdString(run.recordFile());
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(widgets::SuggestedFileName(QDate::currentDate(), "csv"));
}

// One entry both starts and stops: while a record runs, choosing it ends that record without
// asking for a file.
void Record(QWidget& view, RunSettings& run, const FileAskers& askers) {
    if (!run.recording().empty()) {
        run.stopRecord();
        return;
    }
    const QString chosen = askers.recordTo(StartOfRecord(run));
    // An empty name means the dialog was cancelled.
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = widgets::WithExtension(chosen, "csv").toStdString();
    // The error can also come from saving the settings after the record has begun, so this warning
    // does not always mean that nothing is being recorded.
    if (const std::string error = run.startRecord(path); !error.empty()) {
        QMessageBox::warning(&view, Text("Record to a file"), QString::fromStdString(error));
    }
}

// A record is shown by the program's own viewer (--history FILE), in a process of its own,
// so that the monitor's window and reading go on untouched.
void OpenRecord(QWidget& view, const RunSettings& run, const FileAskers& askers) {
    const QString path = askers.recordToOpen(StartOfRecord(run));
    if (path.isEmpty()) {
        return;
    }
    // The arguments go as a list, so a path with spaces needs no quoting. False means only that
    // the process could not be started; what the viewer makes of the file is not known here.
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--history", path})) {
        const std::string error = "cannot start the record viewer for " + path.toStdString();
        core::Report(error);
        QMessageBox::warning(&view, Text("Open a record"), QString::fromStdString(error));
    }
}

void Limits(QWidget& view, RunSettings& run) {
    // The dialog opens with the limits now in force but with the hysteresis of the next start,
    // which may differ from the one the outputs are using.
    const auto choice =
        widgets::AskLimits(&view, {run.limits().upper, run.limits().lower, run.hysteresis()});
    if (!choice) {
        return;
    }
    // setLimits does the checking. A refused pair is explained and dropped, and the user has to
    // open the dialog again.
    if (const std::string error = run.setLimits({choice->upper, choice->lower}, choice->hysteresis);
        !error.empty()) {
        QMessageBox::warning(&view, Text("Limits"), QString::fromStdString(error));
    }
}

void ShowLog(QWidget& view, const RunSettings& run) {
    const QString log = Shown(run.logFile());
    // Tested first so that a log not yet written is explained as such, and not as a missing
    // program to open it.
    if (!QFileInfo::exists(log)) {
        QMessageBox::information(&view, Text("Show the log"),
                                 Text("Nothing has been logged yet; the log will be %1.").arg(log));
        return;
    }
    // When the desktop cannot open the file, the box gives its path so that it can be opened by
    // hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(log))) {
        QMessageBox::information(&view, Text("Show the log"),
                                 Text("No program here opens text files; the log is %1.").arg(log));
    }
}

} // namespace

// The filter is copied into both callbacks because they run after this function has returned; the
// parent is held by reference and must outlive them.
FileAskers DialogFileAskers(QWidget& parent) {
    const QString filter = Text("CSV records (*.csv);;All files (*)");
    return {[&parent, filter](const QString& start) {
                // A record is appended to, so an existing file is no cause for a warning.
                return QFileDialog::getSaveFileName(&parent, Text("Record to a file"), start,
                                                    filter, nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
            },
            [&parent, filter](const QString& start) {
                return QFileDialog::getOpenFileName(&parent, Text("Open a record"), start, filter);
            }};
}

QString AboutText(const RunSettings& run) {
    const Options& o = run.options();
    // Windows has no ports file, whatever path the options hold for one.
    const QString ports = !os::PortsFileSupported() || o.portsFile.empty()
                              ? Text("COMn opens the system's port of that name (\\\\.\\COMn).")
                              : Text("COM numbers: %1").arg(Shown(o.portsFile));
    // All five values go in with a single arg call, so a "%1" inside a path is not taken for a
    // placeholder. The "." gives an empty settings folder something to resolve: it becomes the
    // working folder.
    return Text("Thermavik %1\nTemperature monitor for the acquisition board.\n\n"
                "%2\nSettings folder: %3\nSettings file: %4\nLog: %5")
        .arg(QString::fromUtf8(Version()), ports, Shown(run.settingsFolder() / "."),
             Shown(run.settingsFile()), Shown(run.logFile()));
}

widgets::MenuEntries WindowMenuEntries(QWidget& view, RunSettings& run,
                                       std::function<void()> openHistory, FileAskers askers) {
    widgets::MenuEntries e;
    e.history = std::move(openHistory);
    // Each of the two record entries keeps its own copy of askers, as the parameter is gone by the
    // time the menu is used.
    e.openRecord = [&view, &run, askers] { OpenRecord(view, run, askers); };
    e.record = [&view, &run, askers] { Record(view, run, askers); };
    e.limits = [&view, &run] { Limits(view, run); };
    e.notices = [&run](bool on) { run.setNotices(on); };
    e.showLog = [&view, &run] { ShowLog(view, run); };
    e.about = [&view, &run] { QMessageBox::about(&view, Text("About Thermavik"), AboutText(run)); };
    // This and noticesOn ask the settings at each call, so the menu can show the present state and
    // not the one from when it was built.
    e.recording = [&run] { return QString::fromStdString(run.recording()); };
    e.noticesOn = [&run] { return run.noticesOn(); };
    return e;
}

} // namespace thermavik::program
