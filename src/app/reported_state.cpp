#include "app/reported_state.h"

namespace thermavik::app {

std::string_view LinkName(ui::LinkState link) {
    switch (link) {
    case ui::LinkState::Ok:
        return "ok";
    case ui::LinkState::Timeout:
        return "timeout";
    case ui::LinkState::Sync:
        return "sync";
    case ui::LinkState::Checksum:
        return "checksum";
    case ui::LinkState::Closed:
        return "closed";
    }
    return "ok";
}

std::string_view AlarmName(Alarm alarm) {
    switch (alarm) {
    case Alarm::None:
        return "none";
    case Alarm::High:
        return "high";
    case Alarm::Low:
        return "low";
    }
    return "none";
}

} // namespace thermavik::app
