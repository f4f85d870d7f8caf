// The program's icon where the toolkit draws SVG: rendered from the SVG that the desktop
// entry and the packages install, at each size. Without Qt SVG the build picks
// window_icon_png.cpp instead.

#include "widgets/images.h"

#include <QPainter>
#include <QSvgRenderer>

namespace thermavik::widgets {

namespace {

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/thermavik.svg"));
    QPainter p(&image);
    svg.render(&p);
    return image;
}

} // namespace

QIcon WindowIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addPixmap(QPixmap::fromImage(Icon(size)));
    }
    return icon;
}

} // namespace thermavik::widgets
