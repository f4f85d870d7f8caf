#include "serial/port_selection.h"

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
        if (m.state.PortNumber < kFirstPort || m.state.PortNumber > kLastPort) {
            core::ShowWarningBox(m);
            return;
        }
        if (m.MSComm1.portOpen()) {
            m.MSComm1.setPortOpen(false);
        }
        core::OpenPortForBoard(m);
    } catch (const std::exception&) {
        core::ShowWarningBox(m);
    }
}

} // namespace thermavik::serial
