#pragma once

#include <QString>
#include <QTranslator>
#include <string>

namespace thermavik::platform {

// The texts the program adds beyond the window's own, in the system's language (as
// QLocale::system() reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG): the translation built into
// the program for the first of the user's languages that has one, else the Chinese the window
// speaks; Qt's own texts (its dialogs) in the same language. Installed into the application
// for as long as it lives.
class Translations {
public:
    Translations();
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The translation loaded, "en" or "zh_CN"; empty when none could be.
    QString language() const { return language_; }

private:
    QTranslator translator_;
    QTranslator qtTranslator_;
    QString language_;
};

// A text of the program in the language installed: a core::Translate.
std::string QtTranslate(const char* context, const char* source);

} // namespace thermavik::platform
