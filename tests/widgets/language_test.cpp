// The texts the program adds to the window's own follow the system's language: English where
// it is English, Chinese, the window's language, everywhere else; Qt's own texts (its
// dialogs) speak the same language.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>

namespace thermavik::widgets {
namespace {

// What the probe prints with the system's language given by these variables.
std::string Probe(const std::map<QString, QString>& language) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        env.remove(v);
    }
    for (const auto& [name, value] : language) {
        env.insert(name, value);
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(THERMAVIK_LANGUAGE_PROBE, {});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0) {
        return "the probe failed: " + probe.readAllStandardError().toStdString();
    }
    return probe.readAllStandardOutput().toStdString();
}

const std::string kEnglish = "language: en\n"
                             "tooltip: COM3 opens /dev/ttyUSB0 (set by THERMAVIK_COM3) | present: "
                             "FT232R USB UART, made by FTDI, serial number A50285BI\n"
                             "dialog: Save As\n";
const std::string kChinese = "language: zh_CN\n"
                             "tooltip: COM3 打开 /dev/ttyUSB0（由 THERMAVIK_COM3 设定） | 存在："
                             "FT232R USB UART，制造商 FTDI，序列号 A50285BI\n"
                             "dialog: 另存为\n";

TEST(Language, ThePortListSpeaksTheSystemsLanguageAndChineseWhereThereIsNoTranslation) {
    const struct {
        std::map<QString, QString> variables;
        const std::string& expected;
    } cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, kEnglish},
        {{{"LANG", "en_GB.UTF-8"}}, kEnglish},
        {{{"LANG", "zh_CN.UTF-8"}}, kChinese},
        {{{"LANG", "de_DE.UTF-8"}}, kChinese},
        {{}, kChinese},
        {{{"LANG", "C.UTF-8"}}, kChinese},
        // The first of the user's languages that has a translation.
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}}, kEnglish},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, kChinese},
        {{{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, kEnglish},
    };
    for (const auto& c : cases) {
        std::string named;
        for (const auto& [name, value] : c.variables) {
            named += name.toStdString() + "=" + value.toStdString() + " ";
        }
        EXPECT_EQ(Probe(c.variables), c.expected) << named;
    }
}

} // namespace
} // namespace thermavik::widgets
