#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <string>
#include <string_view>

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

// Writes the picture `bytes` (a PNG, an SVG) to the file `path` in one piece, as every file
// of the program is written (os::ReplaceFile): a temporary file beside it renamed over it, a
// link another user made in a shared folder never followed. Returns the one line that says
// why it cannot be written ("PATH: cannot be written: REASON"), empty on success.
std::string WritePicture(const std::string& path, const QByteArray& bytes);

// `image` as a PNG file at `path`, the same way.
std::string SavePng(const QImage& image, const std::string& path);

// The same for a file the user chose in a dialog, whose name may hold any character.
std::string WriteChosenFile(const QString& path, std::string_view content);
std::string SaveChosenPng(const QImage& image, const QString& path);

} // namespace thermavik::widgets
