#include "widgets/port_menu.h"

#include "core/diagnostics.h"
#include "platform/desktop/qt_language.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

namespace thermavik::widgets {

namespace {
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
const core::Translate translate = platform::QtTranslate;
} // namespace

PortMenu::PortMenu(QComboBox& combo, core::ComboBox& model, serial::PortMap& ports,
                   serial::DeviceCatalog& catalog, serial::DeviceProbe probe)
    : QObject(&combo), combo_(combo), model_(model), ports_(ports), catalog_(catalog),
      probe_(std::move(probe)) {
    combo_.installEventFilter(this);
    if (QLineEdit* edit = combo_.lineEdit()) {
        edit->installEventFilter(this);
    }
    combo_.view()->installEventFilter(this);
    combo_.view()->viewport()->installEventFilter(this);
}

QString PortMenu::tooltip(int number, const std::vector<serial::SerialDevice>& devices) {
    const auto device = ports_.lastDeviceFor(number);
    if (!device) {
        return {};
    }
    return Q(serial::PortTooltip(serial::ViewPort(number, *device, devices, probe_), translate));
}

QString PortMenu::tooltipFor(int row) {
    if (ports_.file() != nullptr) {
        ports_.file()->load();
    }
    return tooltip(row + 1, catalog_.devices());
}

void PortMenu::refreshRowTooltips() {
    if (ports_.file() != nullptr) {
        ports_.file()->load();
    }
    const std::vector<serial::SerialDevice> devices = catalog_.devices();
    for (int row = 0; row < combo_.count(); ++row) {
        combo_.setItemData(row, tooltip(row + 1, devices), Qt::ToolTipRole);
    }
}

QMenu* PortMenu::popUp(const QPoint& where) {
    const int number = serial::ShownPortNumber(model_.text(), int(model_.items.size()));
    if (number == 0 || !os::PortsFileSupported()) {
        return nullptr;
    }
    if (ports_.file() != nullptr) {
        ports_.file()->load();
    }
    const serial::PortMenuModel model = serial::MakePortMenu(
        number, ports_.mappedDevice(number), catalog_.devices(), probe_.nodeOf, translate);
    auto* menu = new QMenu(&combo_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QMenu* use = menu->addMenu(Q(model.useTitle));
    for (const serial::DeviceChoice& choice : model.choices) {
        QAction* action = use->addAction(Q(choice.label));
        action->setCheckable(true);
        action->setChecked(choice.current);
        action->setData(Q(choice.device));
        QObject::connect(action, &QAction::triggered, this,
                         [this, number, device = choice.device] { choose(number, device); });
    }
    if (model.choices.empty()) {
        use->addAction(QCoreApplication::translate("PortMenu", "No serial devices found"))
            ->setEnabled(false);
    }
    QAction* back = menu->addAction(QCoreApplication::translate("PortMenu", "Back to the default"));
    back->setEnabled(model.mapped);
    QObject::connect(back, &QAction::triggered, this, [this, number] { choose(number, {}); });
    menu->popup(where);
    return menu;
}

void PortMenu::choose(int number, const std::string& device) {
    serial::PortsFile* file = ports_.file();
    if (file == nullptr) {
        return;
    }
    if (const std::string failure = file->setDevice(number, device); !failure.empty()) {
        core::Report(failure);
        return;
    }
    const std::string com = "COM" + std::to_string(number);
    if (ports_.variableSet(number)) {
        core::Report(serial::PortVariable(number) + " is set and comes before " +
                     file->path().string() + ": " + com + " still opens " +
                     ports_.lastDeviceFor(number)->device);
    }
    model_.userPicks(number - 1);
}

bool PortMenu::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = combo_.view();
    if (watched == view && event->type() == QEvent::Show) {
        refreshRowTooltips();
        return false;
    }
    if (watched == view->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = view->indexAt(help->pos());
        if (index.isValid()) {
            combo_.setItemData(index.row(), tooltipFor(index.row()), Qt::ToolTipRole);
        }
        return false; // the view shows the row's tooltip
    }
    if (watched != &combo_ && watched != combo_.lineEdit()) {
        return false;
    }
    if (event->type() == QEvent::ToolTip) {
        const int number = serial::ShownPortNumber(model_.text(), int(model_.items.size()));
        if (number != 0) {
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), tooltipFor(number - 1), &combo_);
        }
        return true;
    }
    if (event->type() == QEvent::ContextMenu) {
        popUp(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true; // instead of the edit field's own menu
    }
    return false;
}

} // namespace thermavik::widgets
