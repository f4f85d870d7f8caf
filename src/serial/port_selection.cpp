#include "serial/port_selection.h"

#include "core/diagnostics.h"
#include "core/monitor.h"
#include "core/port_setting.h"
#include "core/startup.h"

#include <exception>

namespace thermavik::serial {

void OnPortPicked(core::Monitor& m) {
    try {
        const auto n = static_cast<std::uint8_t>(m.window.comdk.ListIndex() + 1);
        core::WriteSettingsFile(m.settingsFile, n);
        core::LoadPortSetting(m);
        if (m.state.PortNumber < 1 || m.state.PortNumber > core::kListedPorts) {
            const std::string reason =
                m.settingsFile.string() + " holds COM" + std::to_string(m.state.PortNumber) +
                ", not one of the list's COM1 to COM" + std::to_string(core::kListedPorts) +
                "; the port stays as it was";
            core::Report(reason);
            core::ShowWarningBox(m, reason);
            return;
        }
        if (m.MSComm1.portOpen()) {
            m.MSComm1.setPortOpen(false);
        }
        core::OpenPortForBoard(m);
    } catch (const std::exception& e) {
        core::Report(e.what());
        core::ShowWarningBox(m, e.what());
    }
}

} // namespace thermavik::serial
