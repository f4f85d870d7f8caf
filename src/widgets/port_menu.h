#pragma once

#include "core/toolkit.h"
#include "serial/port_map.h"
#include "serial/port_overview.h"

#include <QComboBox>
#include <QMenu>
#include <QObject>
#include <QString>

namespace thermavik::widgets {

// What the port list tells beyond its rows: each row's tooltip names the device the COM
// number opens and whether it is present, and the context menu maps the shown COM number
// to one of the detected devices (or back to the default) and opens it as a pick would.
class PortMenu : public QObject {
public:
    PortMenu(QComboBox& combo, core::ComboBox& model, serial::PortMap& ports,
             serial::DeviceCatalog& catalog, serial::DeviceProbe probe);

    // The tooltip of the row for COM(row + 1).
    QString tooltipFor(int row);
    // The context menu for the shown COM number, shown at `where`; nullptr when the list
    // shows no row's port or COM numbers cannot be mapped here. It deletes itself on close.
    QMenu* popUp(const QPoint& where);
    // Maps COMn to `device` (empty: back to the default) and picks its row.
    void choose(int number, const std::string& device);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString tooltip(int number, const std::vector<serial::SerialDevice>& devices);
    void refreshRowTooltips();

    QComboBox& combo_;
    core::ComboBox& model_;
    serial::PortMap& ports_;
    serial::DeviceCatalog& catalog_;
    serial::DeviceProbe probe_;
};

} // namespace thermavik::widgets
