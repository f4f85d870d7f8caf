#include "widgets/port_menu.h"

#include "app/monitor_app.h"
#include "os/port_device.h"
#include "platform/port/qt_comm_port.h"
#include "support/fake_device_catalog.h"
#include "support/monitor_fixture.h"
#include "support/pseudo_terminal.h"
#include "support/qt_app.h"
#include "widgets/qt_view.h"
#include "widgets/qt_widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace thermavik::widgets {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// The window on a real port whose COM numbers go through ports.conf; an adapter stands in as
// a pseudo-terminal with a stable name in a by-id folder of the test's own.
class PortMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::QtApp();
        RegisterFontSubstitutes();
        std::filesystem::create_directory(dir.path() / "by-id");
        std::filesystem::create_symlink(adapter.device(), link);
        catalog.listed = {{adapter.device(), link, "Board A1", "Tovanta", "A1"}};
        WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        view = std::make_unique<MainView>(window);
        app.afterEvent = [this] { view->sync(); };
        combo = view->findChild<QComboBox*>("comdk");
        menu = std::make_unique<PortMenu>(*combo, window.comdk, map, catalog,
                                          serial::DeviceProbe{os::DevicePresent, os::DeviceNode});
        view->show();
        app.load(); // COM3 is /dev/ttyS2 here, which is not there: the box
        desktop.boxes.clear();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w)) {
                m->close();
            }
        }
    }

    // Right-clicks the list's edit field and returns the menu that opens.
    QMenu* rightClick() {
        QWidget* edit = combo->lineEdit();
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
        QApplication::sendEvent(edit, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static QAction* Named(QMenu* m, const QString& text) {
        for (QAction* a : m->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
    std::string portsConf() const { return ReadBytes(file.path()); }

    testing::TempDir dir;
    testing::PseudoTerminal adapter;
    std::string link = (dir.path() / "by-id" / "usb-Tovanta_Board_A1-if00-port0").string();
    std::map<int, std::string> variables; // THERMAVIK_COMn, by n
    serial::PortsFile file{dir.path() / "config" / "thermavik" / "ports.conf",
                           [this](const std::string& line) { said.push_back(line); }};
    serial::PortMap map{&file, variables};
    platform::QtCommPort port{[this](int number) -> std::optional<std::string> {
        const auto device = map.deviceFor(number);
        return device ? std::optional<std::string>(device->device) : std::nullopt;
    }};
    testing::FakeDeviceCatalog catalog;
    std::vector<std::string> said;
    core::MainWindow window;
    core::RecordingDesktop desktop;
    app::MonitorApp app{window, port, desktop, dir.path() / "ComRs"};
    std::unique_ptr<MainView> view;
    QComboBox* combo = nullptr;
    std::unique_ptr<PortMenu> menu;
};

TEST_F(PortMenuTest, EachRowTellsItsDeviceAndWhetherItIsThere) {
    EXPECT_EQ(menu->tooltipFor(2).toStdString(),
              "COM3 opens /dev/ttyS2 (the default)\nnot present");
    ASSERT_EQ(file.setDevice(3, link), "");
    const std::string mapped = "COM3 opens " + link + " (set in ports.conf)\npresent as " +
                               adapter.device() + ": Board A1, made by Tovanta, serial number A1";
    EXPECT_EQ(menu->tooltipFor(2).toStdString(), mapped);

    combo->showPopup(); // the rows get their tooltips as the list opens
    EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString().toStdString(), mapped);
    EXPECT_EQ(combo->itemData(0, Qt::ToolTipRole).toString().toStdString(),
              "COM1 opens /dev/ttyS0 (the default)\n" +
                  std::string(os::DevicePresent("/dev/ttyS0") ? "present" : "not present"));

    // A tooltip asked for over a row is worked out afresh.
    variables[5] = adapter.device();
    QAbstractItemView* rows = combo->view();
    const QRect row5 = rows->visualRect(combo->model()->index(4, 0));
    QHelpEvent help(QEvent::ToolTip, row5.center(), rows->viewport()->mapToGlobal(row5.center()));
    QApplication::sendEvent(rows->viewport(), &help);
    EXPECT_EQ(combo->itemData(4, Qt::ToolTipRole).toString().toStdString(),
              "COM5 opens " + adapter.device() +
                  " (set by THERMAVIK_COM5)\npresent: Board A1, made by Tovanta, serial number A1");
    combo->hidePopup();
}

TEST_F(PortMenuTest, TheContextMenuUsesADeviceAndOpensItAsAPickWould) {
    QMenu* m = rightClick();
    ASSERT_NE(m, nullptr);
    QAction* use = Named(m, "Use a device for COM3\u2026");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(use->menu(), nullptr);
    QAction* back = Named(m, "Back to the default");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isEnabled()) << "COM3 is mapped to nothing yet";
    QAction* board = Named(use->menu(), QString::fromStdString(link + "  (Board A1)"));
    ASSERT_NE(board, nullptr);
    EXPECT_FALSE(board->isChecked());

    board->trigger();
    EXPECT_NE(portsConf().find("COM3 = " + link + "\n"), std::string::npos) << portsConf();
    EXPECT_TRUE(port.portOpen());
    EXPECT_EQ(port.deviceName(), link);
    EXPECT_EQ(ReadBytes(dir.path() / "ComRs"), " 3 \r\n");
    EXPECT_EQ(window.LabSJ[1].caption(), "COM3");
    EXPECT_TRUE(desktop.boxes.empty());
    m->close();

    // The mapping holds across restarts: a new map on the same file opens the same device.
    serial::PortsFile again(file.path(), [](const std::string&) {});
    const std::map<int, std::string> none;
    serial::PortMap restarted(&again, none);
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
    EXPECT_EQ(port.deviceName(), "/dev/ttyS2");
    EXPECT_EQ(desktop.boxes.size(), os::DevicePresent("/dev/ttyS2") ? 0u : 1u)
        << "the default is opened as a pick of the row would, box and all";
}

// The menu with its device list open, drawn over the window as the user sees it; the picture
// (port-menu.png in the test's folder) is the one the README shows.
TEST_F(PortMenuTest, TheMenuOpensOverTheWindowNextToTheList) {
    catalog.listed = {testing::FtdiAdapter(),
                      {"/dev/ttyACM0", "/dev/serial/by-id/usb-Tovanta_KV2_Board_A1-if00",
                       "KV2 Board", "Tovanta", "A1"},
                      {"/dev/ttyS0", "", "", "", ""}};
    ASSERT_EQ(file.setDevice(3, testing::FtdiAdapter().byId), "");
    QMenu* m = rightClick();
    ASSERT_NE(m, nullptr);
    QAction* use = Named(m, "Use a device for COM3\u2026");
    ASSERT_NE(use, nullptr);
    m->setActiveAction(use);
    use->menu()->popup(m->mapToGlobal(m->actionGeometry(use).topRight()));
    ASSERT_TRUE(use->menu()->isVisible());

    const QRect window = view->geometry();
    const QRect list(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    EXPECT_LE(std::abs(m->geometry().top() - list.top()), list.height()) << "next to the list";
    EXPECT_TRUE(window.contains(m->geometry()));
    EXPECT_TRUE(m->geometry().intersects(use->menu()->geometry()) ||
                use->menu()->geometry().left() >= m->geometry().right())
        << "beside the menu, or over it where the screen ends";
    const QStringList labels = [&] {
        QStringList texts;
        for (QAction* a : use->menu()->actions()) {
            texts << a->text() + (a->isChecked() ? " (checked)" : "");
        }
        return texts;
    }();
    EXPECT_EQ(labels,
              (QStringList{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0  "
                           "(FT232R USB UART) (checked)",
                           "/dev/serial/by-id/usb-Tovanta_KV2_Board_A1-if00  (KV2 Board)",
                           "/dev/ttyS0"}));

    // The window and the menus beyond it, the device list beside its entry as a screen wide
    // enough shows it (this one is not).
    const QRect entry(m->mapToGlobal(m->actionGeometry(use).topRight()), use->menu()->size());
    const QRect area = window | m->geometry() | entry;
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(window.topLeft() - area.topLeft(), view->grab());
    painter.drawPixmap(m->geometry().topLeft() - area.topLeft(), m->grab());
    painter.drawPixmap(entry.topLeft() - area.topLeft(), use->menu()->grab());
    painter.end();
    EXPECT_TRUE(picture.save("port-menu.png"));
}

TEST_F(PortMenuTest, AVariableStillComesFirstAndSaysSo) {
    variables[3] = adapter.device();
    ::testing::internal::CaptureStderr();
    menu->choose(3, link);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: THERMAVIK_COM3 is set and comes before " + file.path().string() +
                  ": COM3 still opens " + adapter.device() + "\n");
    EXPECT_EQ(port.deviceName(), adapter.device());
}

TEST_F(PortMenuTest, NoMenuWhenTheListShowsNoRowsPort) {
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
} // namespace thermavik::widgets
