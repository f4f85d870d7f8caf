#include "widgets/history_svg.h"

#include <QFile>
#include <QSvgGenerator>

namespace thermavik::widgets {

std::string SaveSvg(const QString& path, QSize size, const std::function<void(QPainter&)>& draw) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle("Thermavik");
    QPainter p;
    if (!p.begin(&generator)) {
        return path.toStdString() + ": cannot be written";
    }
    draw(p);
    p.end();
    if (!QFile::exists(path)) {
        return path.toStdString() + ": cannot be written";
    }
    return {};
}

} // namespace thermavik::widgets
