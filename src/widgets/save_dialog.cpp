#include "widgets/save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace thermavik::widgets {

QString SuggestedFileName(const QDate& day, const QString& extension) {
    return QStringLiteral("thermavik-") + day.toString(Qt::ISODate) + "." + extension;
}

QString WithExtension(const QString& path, const QString& extension) {
    const QString name = QFileInfo(path).fileName();
    // A leading dot starts a hidden name, not an extension; a trailing one is no extension.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0 && dot < name.size() - 1) {
        return path;
    }
    return (path.endsWith('.') ? path.chopped(1) : path) + "." + extension;
}

QString SaveStartFolder(const QString& working, const QString& programFolder,
                        const QString& userFolder) {
    const QFileInfo here(working);
    // QDir compares the folders themselves, as the file system names them (without regard to
    // case on Windows).
    if (here.isDir() && here.isWritable() && QDir(working) != QDir(programFolder)) {
        return working;
    }
    return !userFolder.isEmpty() && QFileInfo(userFolder).isDir() ? userFolder : QDir::homePath();
}

QString SaveStartFolder(const QString& extension) {
    const auto kind = extension == QLatin1String("png") ? QStandardPaths::PicturesLocation
                                                        : QStandardPaths::DocumentsLocation;
    return SaveStartFolder(QDir::currentPath(), QCoreApplication::applicationDirPath(),
                           QStandardPaths::writableLocation(kind));
}

QString AskSavePath(QWidget* parent, const QString& title, const QString& filter,
                    const QString& extension, const QString& folder, const QString& suggested) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's dialog adds it before it asks about replacing a file; the path returned gets it
    // also from a desktop's own dialog that does not.
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return WithExtension(dialog.selectedFiles().constFirst(), extension);
}

} // namespace thermavik::widgets
