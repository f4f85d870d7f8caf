#pragma once

#include <optional>

class QWidget;

namespace thermavik::widgets {

struct LimitChoice {
    double upper = 30;
    double lower = 18;
    double hysteresis = 0.25;
};

// Asks for the upper and lower limits and the hysteresis, starting from `current`; nullopt
// when cancelled. OK is only possible while the lower limit is below the upper one.
std::optional<LimitChoice> AskLimits(QWidget* parent, const LimitChoice& current);

} // namespace thermavik::widgets
