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

// Asks where to save, in Qt's save dialog in `folder`, suggesting `suggested` there; returns
// the path chosen with the extension added where it had none, or empty when cancelled.
QString AskSavePath(QWidget* parent, const QString& title, const QString& filter,
                    const QString& extension, const QString& folder, const QString& suggested);

} // namespace thermavik::widgets
