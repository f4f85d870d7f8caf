#include "platform/desktop/qt_language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>

namespace thermavik::platform {

namespace {
// Where the build puts the compiled translations, thermavik_en.qm and thermavik_zh_CN.qm.
const QString kFolder = QStringLiteral(":/i18n");
const QString kName = QStringLiteral("thermavik");
const QString kFallback = QStringLiteral("zh_CN");
// Qt's own texts (the file dialog's buttons and labels): Qt's translations where the system
// keeps them (qt6-translations-l10n), else a copy built into the program (the Windows build).
const QString kQtName = QStringLiteral("qtbase_");
} // namespace

Translations::Translations() {
    if (!translator_.load(QLocale::system(), kName, "_", kFolder) &&
        !translator_.load(kName + "_" + kFallback, kFolder)) {
        return;
    }
    // "thermavik_zh_CN" of ":/i18n/thermavik_zh_CN.qm".
    language_ = QFileInfo(translator_.filePath()).completeBaseName().mid(kName.size() + 1);
    QCoreApplication::installTranslator(&translator_);
    // In the language of the program's own texts, so that a dialog speaks one language.
    if (qtTranslator_.load(kQtName + language_,
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qtTranslator_.load(kQtName + language_, kFolder)) {
        QCoreApplication::installTranslator(&qtTranslator_);
    }
}

Translations::~Translations() {
    if (!language_.isEmpty()) {
        QCoreApplication::removeTranslator(&qtTranslator_);
        QCoreApplication::removeTranslator(&translator_);
    }
}

std::string QtTranslate(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

} // namespace thermavik::platform
