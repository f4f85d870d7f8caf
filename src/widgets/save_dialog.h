#pragma once

#include <QDate>
#include <QString>

class QWidget;

namespace thermavik::widgets {

// The name a save dialog suggests: "thermavik-2027-01-03.png" for the day and the extension.
QString SuggestedFileName(const QDate& day, const QString& extension);

// `path` with "." and `extension` added where its file name has no extension of its own, as
// "hist" becomes "hist.png"; a name with one ("week.PNG", "a.b") is kept as typed.
QString WithExtension(const QString& path, const QString& extension);

// The folder a save dialog starts in: the working folder where this user can write and it is
// not the program's own folder (a shortcut starts the program in its install folder, where a
// standard user cannot write and which an uninstall takes away); otherwise the user's own
// folder for such files, or the home folder when that does not exist.
QString SaveStartFolder(const QString& working, const QString& programFolder,
                        const QString& userFolder);

// The same for this process and a file of `extension`: the user's Pictures for "png", the
// user's Documents for anything else.
QString SaveStartFolder(const QString& extension);

// Asks where to save, in Qt's save dialog in `folder`, suggesting `suggested` there; returns
// the path chosen with the extension added where it had none, or empty when cancelled.
QString AskSavePath(QWidget* parent, const QString& title, const QString& filter,
                    const QString& extension, const QString& folder, const QString& suggested);

} // namespace thermavik::widgets
