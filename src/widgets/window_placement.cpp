#include "widgets/window_placement.h"

#include <algorithm>

namespace thermavik::widgets {

namespace {

constexpr int kGap = 4; // pixels between the two frames

// `start` moved as little as needed for `length` to fit in [low, high]; `low` when it cannot.
int Fit(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high + 1 - length));
}

// The window's length along one axis where the room is `room`: its own, else what the room
// allows down to its minimum.
int Within(int wanted, int minimum, int room) {
    return std::max(minimum, std::min(wanted, room));
}

} // namespace

QRect PlaceBeside(const QRect& main, const QRect& keep, QSize size, QSize minimum,
                  const QRect& area) {
    const int height = Within(size.height(), minimum.height(), area.height());
    const int top = Fit(main.top(), height, area.top(), area.bottom());
    const int right = main.right() + 1 + kGap;
    const int roomRight = area.right() + 1 - right;
    const int roomLeft = main.left() - kGap - area.left();
    // Beside the main window: in full where one side has room, else narrower on the wider side.
    if (roomRight >= size.width() ||
        (roomLeft < size.width() && roomRight >= roomLeft && roomRight >= minimum.width())) {
        return {right, top, std::min(size.width(), roomRight), height};
    }
    if (roomLeft >= minimum.width()) {
        const int width = std::min(size.width(), roomLeft);
        return {main.left() - kGap - width, top, width, height};
    }
    const int besideKeep = keep.right() + 1 + kGap;
    const int roomBeside = area.right() + 1 - besideKeep;
    const int belowKeep = keep.bottom() + 1 + kGap;
    const int roomBelow = area.bottom() + 1 - belowKeep;
    if (roomBeside < minimum.width() && roomBelow >= minimum.height()) {
        const int width = Within(size.width(), minimum.width(), area.width());
        return {Fit(main.left(), width, area.left(), area.right()), belowKeep, width,
                Within(size.height(), minimum.height(), roomBelow)};
    }
    // Also where neither has room: the window reaches over the screen's edge, the temperature
    // and the status line stay in sight.
    return {besideKeep, top, Within(size.width(), minimum.width(), roomBeside), height};
}

} // namespace thermavik::widgets
