/*
 * Tests the context menu and the tooltips of the COM port list, with a real port, port map and
 * configuration file behind them. A number is resolved by an environment variable first, then by
 * ports.conf, then by the default device. Using a device from the menu saves the mapping and opens
 * the port under the same number. Message boxes go to a recording desktop, where the tests count
 * them, and the environment is a plain map, so the process's own variables play no part.
 */
#include "platform/port_menu.h"

#include "app/monitor_app.h"
#include "os/port_device.h"
#include "platform/qt_comm_port.h"
#include "platform/qt_view.h"
#include "support/fake_device_catalog.h"
#include "support/monitor_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/qt_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTest>

namespace thermavik::platform {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// The window on a real port whose COM numbers go through ports.conf; an adapter stands in as
// a pseudo-terminal with a stable name in a by-id folder of the test's own.
class PortMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        std::filesystem::create_directory(dir.path() / "by-id");
        std::filesystem::create_symlink(adapter.device(), link);
        catalog.listed = {{adapter.device(), link, "Board A1", "Tovanta", "A1"}};
        // The saved choice that load() reads: COM3, the row the tests work on.
        WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        view = std::make_unique<MainView>(window);
        // Brings the widgets up to date with the window model after each event of the application.
        app.afterEvent = [this] { view->sync(); };
        // Looked up by object name, so the view must keep calling its combo box this.
        combo = view->findChild<QComboBox*>("comdk");
        menu = std::make_unique<PortMenu>(*combo, window.comdk, map, catalog,
                                          serial::DeviceProbe{os::DevicePresent, os::DeviceNode});
        view->show();
        app.load(); // COM3 is /dev/ttyS2 here, which is not there: the box
        // Drops the box that loading raised, so that a test counts just its own.
        desktop.boxes.clear();
    }
    void TearDown() override {
        // An assertion may end a test with a menu still open; it is closed here, before the
        // members it works on are destroyed.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w)) {
                m->close();
            }
        }
    }

    // Right-clicks the list's edit field and returns the menu that opens.
    QMenu* rightClick() {
        // The list must be editable to have this field. sendEvent returns after the event is
        // handled, so a menu is already the active popup by then; without one the cast gives null,
        // which stands for no menu.
        QWidget* edit = combo->lineEdit();
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Matches the whole text and gives null when no action has it, so callers check before use.
    static QAction* Named(QMenu* m, const QString& text) {
        for (QAction* a : m->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
    std::string portsConf() const { return ReadBytes(file.path()); }

    // The order of these members matters: the file lies in dir, map points to file, port asks map,
    // and app works on window, port and desktop. The menu comes last and so is destroyed first,
    // before the view that owns its combo box.
    testing::TempDir dir;
    testing::PseudoTerminal adapter;
    std::string link = (dir.path() / "by-id" / "usb-Tovanta_Board_A1-if00-port0").string();
    std::map<std::string, std::string> env;
    serial::PortsConfigFile file{dir.path() / "config" / "thermavik" / "ports.conf",
                                 [this](const std::string& line) { said.push_back(line); }};
    // The pointer handed out belongs to the entry in env and holds until that entry is changed or
    // removed.
    serial::PortMap map{&file, [this](const char* name) -> const char* {
                            const auto it = env.find(name);
                            return it == env.end() ? nullptr : it->second.c_str();
                        }};
    QtCommPort port{[this](int number) -> std::optional<std::string> {
        const auto device = map.deviceFor(number);
        return device ? std::optional<std::string>(device->device) : std::nullopt;
    }};
    testing::FakeDeviceCatalog catalog;
    std::vector<std::string> said;
    ui::MainWindow window;
    ui::RecordingDesktop desktop;
    app::MonitorApp app{window, port, desktop, dir.path() / "ComRs"};
    std::unique_ptr<MainView> view;
    QComboBox* combo = nullptr;
    std::unique_ptr<PortMenu> menu;
};

TEST_F(PortMenuTest, EachRowTellsItsDeviceAndWhetherItIsThere) {
    // Rows count from 0 and ports from 1, while the default devices count from 0 again: row 2 is
    // COM3 and opens ttyS2.
    EXPECT_EQ(menu->tooltipFor(2).toStdString(),
              "COM3 opens /dev/ttyS2 (the default)\nnot present");
    // An empty string means that the mapping was saved.
    ASSERT_EQ(file.setDevice(3, link), "");
    const std::string mapped = "COM3 opens " + link + " (set in ports.conf)\npresent as " +
                               adapter.device() + ": Board A1, made by Tovanta, serial number A1";
    EXPECT_EQ(menu->tooltipFor(2).toStdString(), mapped);

    combo->showPopup(); // the rows get their tooltips as the list opens
    EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString().toStdString(), mapped);
    // Whether ttyS0 exists depends on the machine, so the expected text asks the same probe.
    EXPECT_EQ(combo->itemData(0, Qt::ToolTipRole).toString().toStdString(),
              "COM1 opens /dev/ttyS0 (the default)\n" +
                  std::string(os::DevicePresent("/dev/ttyS0") ? "present" : "not present"));

    // A tooltip asked for over a row is worked out afresh.
    env["THERMAVIK_COM5"] = adapter.device();
    QAbstractItemView* rows = combo->view();
    const QRect row5 = rows->visualRect(combo->model()->index(4, 0));
    // The popup filled this row's tooltip before the variable was set, so the old text must be
    // replaced. The event goes to the viewport because visualRect gives its coordinates.
    QHelpEvent help(QEvent::ToolTip, row5.center(), rows->viewport()->mapToGlobal(row5.center()));
    QApplication::sendEvent(rows->viewport(), &help);
    // The variable names the device path itself, so "present" is not followed by "as" and a second
    // name, unlike the link above.
    EXPECT_EQ(combo->itemData(4, Qt::ToolTipRole).toString().toStdString(),
              "COM5 opens " + adapter.device() +
                  " (set by THERMAVIK_COM5)\npresent: Board A1, made by Tovanta, serial number A1");
    combo->hidePopup();
}

TEST_F(PortMenuTest, TheContextMenuUsesADeviceAndOpensItAsAPickWould) {
    QMenu* m = rightClick();
    ASSERT_NE(m, nullptr);
    // The label ends in the single ellipsis character; three dots would not match.
    QAction* use = Named(m, "Use a device for COM3\u2026");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(use->menu(), nullptr);
    QAction* back = Named(m, "Back to the default");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled()) << "COM3 is mapped to nothing yet";
    QAction* board = Named(use->menu(), QString::fromStdString(link + "  (Board A1)"));
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->isChecked());

    // Stands for a click: the mapping must be written and the port opened by the time this
    // returns.
    board->trigger();
    EXPECT_NE(portsConf().find("COM3 = " + link + "\n"), std::string::npos) << portsConf();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.deviceName(), link);
    EXPECT_EQ(ReadBytes(dir.path() / "ComRs"), " 3 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_TRUE(desktop.boxes.empty());
    // Closed so that the next right-click finds its own menu as the active popup.
    m->close();

    // The mapping holds across restarts: a new map on the same file opens the same device.
    serial::PortsConfigFile again(file.path(), [](const std::string&) {});
    // This lookup finds no variable, so the device can only come from the file.
    serial::PortMap restarted(&again, [](const char*) -> const char* { return nullptr; });
    EXPECT_EQ(restarted.deviceFor(3)->device, link);

    m = rightClick();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Named(Named(m, "Use a device for COM3\u2026")->menu(),
                      QString::fromStdString(link + "  (Board A1)"))
                    ->isChecked());
    back = Named(m, "Back to the default");
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(portsConf().find("COM3"), std::string::npos) << portsConf();
    // The port reports the name it was asked to open even where ttyS2 is missing and the opening
    // fails.
    EXPECT_EQ(port.deviceName(), "/dev/ttyS2");
    EXPECT_EQ(desktop.boxes.size(), os::DevicePresent("/dev/ttyS2") ? 0u : 1u)
        << "the default is opened as a pick of the row would, box and all";
}

TEST_F(PortMenuTest, AVariableStillComesFirstAndSaysSo) {
    env["THERMAVIK_COM3"] = adapter.device();
    ::testing::internal::CaptureStderr();
    // The link and the variable lead to the same pseudo-terminal under different names, so the
    // name the port reports tells which of them won.
    menu->choose(3, link);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: THERMAVIK_COM3 is set and comes before " + file.path().string() +
                  ": COM3 still opens " + adapter.device() + "\n");
    EXPECT_EQ(port.deviceName(), adapter.device());
}

TEST_F(PortMenuTest, NoMenuWhenTheListShowsNoRowsPort) {
    // The rows run from COM1 to COM16, so this text belongs to none; syncNow carries it to the
    // widget before the click.
    window.comdk.setText("COM0");
    view->syncNow();
    EXPECT_EQ(rightClick(), nullptr);
}

TEST_F(PortMenuTest, TheRowsStayAsTheyWere) {
    ASSERT_EQ(combo->count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(combo->itemText(i).toStdString(), "COM" + std::to_string(i + 1));
    }
}

} // namespace
} // namespace thermavik::platform
