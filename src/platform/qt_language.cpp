#include "platform/qt_language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

namespace thermavik::platform {

namespace {
// Where the build puts the compiled translations, thermavik_en.qm and thermavik_zh_CN.qm.
const QString kFolder = QStringLiteral(":/i18n");
const QString kName = QStringLiteral("thermavik");
const QString kFallback = QStringLiteral("zh_CN");
} // namespace

Translations::Translations() {
    if (!translator_.load(QLocale::system(), kName, "_", kFolder) &&
        !translator_.load(kName + "_" + kFallback, kFolder)) {
        return;
    }
    // "thermavik_zh_CN" of ":/i18n/thermavik_zh_CN.qm".
    language_ = QFileInfo(translator_.filePath()).completeBaseName().mid(kName.size() + 1);
    QCoreApplication::installTranslator(&translator_);
}

Translations::~Translations() {
    if (!language_.isEmpty()) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

std::string QtTranslate(const char* context, const char* source) {
    return QCoreApplication::translate(context, source).toStdString();
}

} // namespace thermavik::platform
