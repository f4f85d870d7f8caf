#include "history/axis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace thermavik::history {

namespace {

constexpr Millis kMinute = 60 * kSecond;
constexpr Millis kHour = 60 * kMinute;
constexpr Millis kDay = 24 * kHour;
constexpr std::array<Millis, 21> kTimeSteps = {
    kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay,     30 * kDay};

Millis FloorTo(Millis t, Millis step) {
    const Millis r = t % step;
    return r < 0 ? t - r - step : t - r;
}

} // namespace

TimeTicks TimeTicksFor(Millis from, Millis to, int width, int spacing, int utcOffset) {
    TimeTicks ticks;
    if (to <= from || width <= 0) {
        return ticks;
    }
    const double perPixel = double(to - from) / width;
    ticks.step = kTimeSteps.back();
    for (const Millis step : kTimeSteps) {
        if (double(step) / perPixel >= spacing) {
            ticks.step = step;
            break;
        }
    }
    // Steps of a week and more start on whole local days too.
    const Millis align = ticks.step > kDay ? kDay : ticks.step;
    const Millis offset = Millis(utcOffset) * kSecond;
    Millis t = FloorTo(from + offset, align) - offset;
    if (t < from) {
        t += align;
    }
    for (; t <= to; t += ticks.step) {
        ticks.at.push_back(t);
    }
    return ticks;
}

ValueAxis ValueAxisFor(double min, double max, int height, int spacing) {
    if (!(max >= min)) {
        min = 0;
        max = 1;
    }
    // A flat line gets a degree around it, any other a twentieth of its range.
    const double margin = max - min < 0.01 ? 0.5 : (max - min) / 20;
    min -= margin;
    max += margin;
    const int steps = std::max(1, height / std::max(spacing, 1));
    const double rough = (max - min) / steps;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    }
    return {std::floor(min / step) * step, std::ceil(max / step) * step, step};
}

} // namespace thermavik::history
