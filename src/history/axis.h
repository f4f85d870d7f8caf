#pragma once

#include "history/history.h"

#include <vector>

namespace thermavik::history {

// The ticks of a time axis: a step from a second to a week, the smallest that leaves at least
// `spacing` pixels between ticks, at whole multiples of the step in local time (whole local
// days for a day or more), `utcOffset` seconds ahead of UTC.
struct TimeTicks {
    Millis step = kSecond;
    std::vector<Millis> at;
};
TimeTicks TimeTicksFor(Millis from, Millis to, int width, int spacing, int utcOffset);

// A temperature axis: from `low` to `high` in steps of 1, 2 or 5 times a power of ten, at
// least `spacing` pixels apart over `height` pixels, around the range given with a margin.
struct ValueAxis {
    double low = 0, high = 1, step = 1;
};
ValueAxis ValueAxisFor(double min, double max, int height, int spacing);

} // namespace thermavik::history
