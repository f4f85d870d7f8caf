#pragma once

#include <QIcon>
#include <QImage>
#include <string>

namespace thermavik::widgets {

// The window's pictures, drawn here rather than loaded: "board" (224 x 198), "led-green",
// "led-red" and "led-grey" (17 x 16). An unknown name gives a null image.
QImage DrawImage(const std::string& name);

// The sizes a desktop shows the program's icon at.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The program's icon at each of those sizes, drawn from its SVG (the one the desktop entry
// and the packages install): rendered at run time where the toolkit draws SVG
// (window_icon.cpp), else from PNGs the build renders from it (window_icon_png.cpp).
QIcon WindowIcon();

} // namespace thermavik::widgets
