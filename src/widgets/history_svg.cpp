#include "widgets/history_svg.h"

#include "widgets/images.h"

#include <QBuffer>
#include <QSvgGenerator>

namespace thermavik::widgets {

std::string SaveSvg(const std::string& path, QSize size,
                    const std::function<void(QPainter&)>& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle("Thermavik");
    QPainter p;
    if (!p.begin(&generator)) {
        return path + ": cannot be written: the picture cannot be drawn as SVG";
    }
    draw(p);
    p.end();
    return WritePicture(path, bytes);
}

} // namespace thermavik::widgets
