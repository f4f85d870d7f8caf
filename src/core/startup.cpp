#include "core/startup.h"

#include "core/diagnostics.h"
#include "core/monitor.h"
#include "core/port_setting.h"
#include "core/text_value.h"

#include <exception>

namespace thermavik::core {

void OpenPortForBoard(Monitor& m) {
    core::CommPort& port = m.MSComm1;
    port.setCommPort(m.state.PortNumber);
    port.setSettings(kLineSettings);
    port.setRThreshold(kChunkLength);
    port.setInputLen(kChunkLength);
    port.setPortOpen(true);
    port.setInBufferCount(0);
}

void ShowWarningBox(Monitor& m, const std::string& reason) {
    m.desktop.MessageBox(kWarningMessage, kWarningTitle, reason);
}

void Startup(Monitor& m) {
    MonitorState& s = m.state;
    core::MainWindow& w = m.window;
    try {
        s.LogoText = "KORVEL-TEMP-01";
        s.MakerText = "Tovanta";
        s.UpperLimitText = ShortestText(m.limits.upper);
        s.LowerLimitText = ShortestText(m.limits.lower);
        if (m.portForThisRun) {
            ShowPortNumber(m, *m.portForThisRun);
        } else {
            LoadPortSetting(m);
        }
        s.LinkTimeout = kFalse;
        s.SyncFault = kFalse;
        s.SumFault = kFalse;
        s.SensorFault = kFalse;
        w.LEDR.setVisible(false);
        w.LEDG.setVisible(false);
        w.LEDM.setVisible(true);
        s.SyncErrCount = 0;
        s.SumErrCount = 0;
        s.IdleTicks = 0;
        w.Label3.setCaption("系统正在联络。。。。。。");
        OpenPortForBoard(m);
    } catch (const std::exception& e) {
        core::Report(e.what()); // the box's message says only that the port cannot be opened
        ShowWarningBox(m, e.what());
    }
}

} // namespace thermavik::core
