#pragma once

#include <QRect>
#include <QSize>

namespace thermavik::widgets {

// Where a second window of the frame size `size` (at least `minimum`) goes beside the main
// window's frame `main` on the screen's free `area`, so that it hides nothing of `keep` (the
// part of the main window that must stay in sight): beside `main`, on the right where the
// area has room for the whole window, else on the left; where neither side has, narrower on
// the wider side, down to `minimum`; else over the rest of `main`, to the right of `keep` and
// as wide as the room there allows; else below `keep`. Rectangles are frames, in screen
// coordinates.
QRect PlaceBeside(const QRect& main, const QRect& keep, QSize size, QSize minimum,
                  const QRect& area);

} // namespace thermavik::widgets
