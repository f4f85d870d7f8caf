#include "widgets/images.h"

#include "os/atomic_file.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <filesystem>

namespace thermavik::widgets {

namespace {

QImage Led(QColor lit) {
    QImage image(17, 16, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(6.5, 5.5), 8);
    glow.setColorAt(0, lit.lighter(170));
    glow.setColorAt(0.6, lit);
    glow.setColorAt(1, lit.darker(160));
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(glow);
    p.drawEllipse(QRectF(1.5, 1, 14, 14));
    return image;
}

// A small acquisition board seen from above: the controller, the sensor on its cable, the
// serial connector, a crystal, a few parts and the traces between them.
QImage Board() {
    QImage image(224, 198, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient pcb(0, 0, 224, 198);
    pcb.setColorAt(0, QColor(24, 110, 60));
    pcb.setColorAt(1, QColor(12, 80, 44));
    p.setPen(QPen(QColor(8, 50, 28), 2));
    p.setBrush(pcb);
    p.drawRoundedRect(QRectF(8, 14, 208, 170), 6, 6);

    p.setPen(QPen(QColor(200, 170, 60), 1.2));
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(64 + i * 8, 122), QPointF(64 + i * 8, 150));
        p.drawLine(QPointF(64 + i * 8, 150), QPointF(40 + i * 4, 170));
    }
    for (int i = 0; i < 5; ++i) {
        p.drawLine(QPointF(140, 70 + i * 7), QPointF(176, 60 + i * 7));
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    for (const double y : {24.0, 172.0}) {
        for (const double x : {18.0, 206.0}) {
            p.drawEllipse(QPointF(x, y), 4, 4);
        }
    }

    // The 40-pin controller.
    p.setBrush(QColor(30, 30, 34));
    p.drawRect(QRectF(48, 60, 84, 60));
    p.setBrush(QColor(190, 190, 190));
    for (int i = 0; i < 10; ++i) {
        p.drawRect(QRectF(52 + i * 8, 55, 4, 5));
        p.drawRect(QRectF(52 + i * 8, 120, 4, 5));
    }
    p.setPen(QColor(150, 150, 150));
    p.setFont(QFont("DejaVu Sans", 7));
    p.drawText(QRectF(48, 76, 84, 14), Qt::AlignCenter, "MCU 8051");
    p.drawText(QRectF(48, 92, 84, 14), Qt::AlignCenter, "57600 8N1");

    // Crystal.
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(QColor(210, 210, 215));
    p.drawRoundedRect(QRectF(140, 100, 26, 11), 5, 5);

    // Serial connector.
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(22, 30, 22, 56), 3, 3);
    p.setBrush(QColor(40, 40, 40));
    for (int i = 0; i < 5; ++i) {
        p.drawEllipse(QPointF(30, 36 + i * 10), 2, 2);
    }

    // The temperature sensor in its three-legged package, on a short cable.
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.drawLine(QPointF(182, 94), QPointF(182, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    p.drawChord(QRectF(170, 70, 24, 28), 0, 180 * 16);
    p.drawRect(QRectF(170, 84, 24, 10));

    // Two LEDs and a few resistors.
    p.setBrush(QColor(230, 40, 40));
    p.drawEllipse(QPointF(150, 140), 4, 4);
    p.setBrush(QColor(60, 220, 80));
    p.drawEllipse(QPointF(164, 140), 4, 4);
    p.setBrush(QColor(210, 180, 130));
    for (int i = 0; i < 3; ++i) {
        p.drawRoundedRect(QRectF(146 + i * 14, 150, 6, 16), 2, 2);
    }

    p.setPen(QColor(235, 235, 235));
    p.setFont(QFont("DejaVu Sans", 8, QFont::Bold));
    p.drawText(QRectF(8, 160, 208, 20), Qt::AlignCenter, "KV2  TEMP BOARD");
    return image;
}

} // namespace

QImage DrawImage(const std::string& name) {
    if (name == "board") {
        return Board();
    }
    if (name == "led-green") {
        return Led(QColor(0, 200, 0));
    }
    if (name == "led-red") {
        return Led(QColor(230, 0, 0));
    }
    if (name == "led-grey") {
        return Led(QColor(140, 140, 140));
    }
    return {};
}

namespace {

std::string Write(const std::filesystem::path& file, const std::string& shown,
                  std::string_view content) {
    if (const std::error_code failure = os::ReplaceFile(file, content, false)) {
        return shown + ": cannot be written: " + failure.message();
    }
    return {};
}

bool EncodePng(const QImage& image, QByteArray& bytes) {
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
}

constexpr std::string_view kNoPng = ": cannot be written: the picture cannot be made into a PNG";

} // namespace

std::string WritePicture(const std::string& path, const QByteArray& bytes) {
    return Write(path, path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::string SavePng(const QImage& image, const std::string& path) {
    QByteArray bytes;
    if (!EncodePng(image, bytes)) {
        return path + std::string(kNoPng);
    }
    return WritePicture(path, bytes);
}

std::string WriteChosenFile(const QString& path, std::string_view content) {
    return Write(std::filesystem::path(path.toStdU16String()), path.toStdString(), content);
}

std::string SaveChosenPng(const QImage& image, const QString& path) {
    QByteArray bytes;
    if (!EncodePng(image, bytes)) {
        return path.toStdString() + std::string(kNoPng);
    }
    return WriteChosenFile(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

} // namespace thermavik::widgets
