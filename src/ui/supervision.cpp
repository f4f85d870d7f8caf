#include "ui/supervision.h"

#include "core/monitor.h"

#include <string_view>

namespace thermavik::ui {

using core::kFalse;
using core::kTrue;
using core::ToFlag;

namespace {
constexpr std::string_view kLinkDown = "通信中断，系统未联机！";
constexpr std::string_view kLinkError = "通信出错，系统未联机！";

// A fault the tick reports: the flag that raises it, the link it stands for, and the status
// caption and fault line it writes.
struct FaultReport {
    core::Flag core::MonitorState::*flag;
    LinkState link;
    std::string_view status;
    std::string_view line;
};

// In the order the tick writes them. A later one overwrites the captions of those before it,
// so of the faults that hold, the last one here is on screen, and is the link judged.
constexpr FaultReport kFaultReports[] = {
    {&core::MonitorState::LinkTimeout, LinkState::Timeout, kLinkDown,
     "接收不到监控数据，通信中断，请检查......"},
    {&core::MonitorState::SyncFault, LinkState::Sync, kLinkError,
     "接收数据流出错，无法正常通信，请检查......"},
    {&core::MonitorState::SumFault, LinkState::Checksum, kLinkError,
     "监控实时数据出错，无法正常通信，请检查......"},
};

void Blink(core::Monitor& m) {
    core::MainWindow& w = m.window;
    const bool redPhase = m.state.BlinkPhase != kFalse;
    w.LEDR.setVisible(redPhase);
    w.LEDG.setVisible(!redPhase);
    w.LEDM.setVisible(false);
    w.Label3.setForeColor(redPhase ? core::colours::kRed : core::colours::kGreen);
}
} // namespace

void BlankDisplay(core::Monitor& m) {
    core::MainWindow& w = m.window;
    w.ShiWenQXPicture.Cls();
    w.LabSJ[0].setCaption("采集系统型号未知！");
    for (std::size_t i = 2; i <= 6; ++i) {
        w.LabSJ[i].setCaption("");
    }
    for (core::Label* l : {&w.Label4, &w.Label2, &w.Label5, &w.Label1[1], &w.Label42[0],
                           &w.Label42[1], &w.shiwenLabel3}) {
        l->setCaption("");
    }
}

LinkState JudgeLink(const core::Monitor& m) {
    // The tick tests the port after the faults, so its caption stands over theirs.
    if (!m.MSComm1.portOpen()) {
        return LinkState::Closed;
    }
    LinkState link = LinkState::Ok;
    for (const FaultReport& f : kFaultReports) {
        if (m.state.*f.flag != kFalse) {
            link = f.link;
        }
    }
    return link;
}

void SupervisionTick(core::Monitor& m) {
    core::MonitorState& s = m.state;
    core::MainWindow& w = m.window;

    s.BlinkPhase = static_cast<core::Flag>(~s.BlinkPhase);
    core::SaturatingIncrement(s.IdleTicks);

    s.LinkTimeout = ToFlag(s.IdleTicks >= kFaultThreshold);
    s.SyncFault = ToFlag(s.SyncErrCount >= kFaultThreshold);
    s.SumFault = ToFlag(s.SumErrCount >= kFaultThreshold);
    s.CommFault = ToFlag(s.LinkTimeout != kFalse || s.SyncFault != kFalse || s.SumFault != kFalse);

    if (s.CommFault == kFalse) {
        w.Label8.setCaption("");
    } else {
        for (const FaultReport& f : kFaultReports) {
            if (s.*f.flag != kFalse) {
                w.Label3.setCaption(f.status);
                w.Label8.setCaption(f.line);
            }
        }
        BlankDisplay(m);
    }

    w.Label6[0].setCaption(s.LogoText);
    w.Label6[1].setCaption(s.MakerText);

    if (!m.MSComm1.portOpen()) {
        w.Label3.setCaption(kLinkDown);
        BlankDisplay(m);
    }

    if (s.CommFault != kFalse) {
        Blink(m);
    } else if (s.AnyAlarm != kFalse || s.SensorFault != kFalse) {
        if (s.AnyAlarm != kFalse && s.SensorFault == kFalse) {
            m.desktop.Beep();
        }
        if (s.SensorFault != kFalse) {
            w.shiwenLabel3.setCaption("");
        }
        Blink(m);
    } else {
        s.StatusText = " 已联机，温度正常！";
        w.LEDR.setVisible(false);
        w.LEDG.setVisible(true);
        w.LEDM.setVisible(false);
        w.Label3.setForeColor(core::colours::kGreen);
        w.LabSJ[5].setForeColor(core::colours::kDarkBlue);
        w.LabSJ[6].setForeColor(core::colours::kDarkBlue);
    }
}

} // namespace thermavik::ui
