// Prints the port list's tooltip for COM3 and the title of Qt's save dialog as the program
// shows them, with the program's translations for the system's language: the
// language test runs it with LANG set to one language after another. COM3 stands for an
// FTDI adapter that is listed, whatever devices this machine has.

#include "core/main_window.h"
#include "platform/desktop/qt_language.h"
#include "support/fake_device_catalog.h"
#include "widgets/port_menu.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <cstdio>

int main(int argc, char* argv[]) {
    using namespace thermavik;
    QApplication application(argc, argv);
    const platform::Translations translations;

    core::MainWindow window;
    QComboBox combo;
    combo.setEditable(true);
    for (const std::string& item : window.comdk.items) {
        combo.addItem(QString::fromStdString(item));
    }
    const std::map<int, std::string> variables{{3, "/dev/ttyUSB0"}};
    serial::PortMap map(nullptr, variables);
    testing::FakeDeviceCatalog catalog;
    catalog.listed = {testing::FtdiAdapter()};
    const serial::DeviceProbe probe{[](const std::string&) { return false; },
                                    [](const std::string& path) { return path; }};
    widgets::PortMenu menu(combo, window.comdk, map, catalog, probe);

    std::printf("language: %s\n", qPrintable(translations.language()));
    std::printf("tooltip: %s\n", qPrintable(menu.tooltipFor(2).replace('\n', " | ")));
    // Qt's own text, as its file dialog shows it.
    std::printf("dialog: %s\n", qPrintable(QCoreApplication::translate("QFileDialog", "Save As")));
    return 0;
}
