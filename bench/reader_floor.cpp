// What reading the line costs before the monitor does anything with it: the same device, the
// same wake-up per 60-byte chunk (VMIN), and nothing else.
//   reader_floor poll DEVICE   a plain poll and read loop: the kernel's share
//   reader_floor qt DEVICE     QSerialPort in Qt's event loop with a shown, empty window of
//                              the monitor's size and a 500 ms timer, as the monitor has
//   reader_floor display DEVICE the same, and the window shows the stream the plainest way
//                              Qt allows: one label with the latest temperature and a
//                              465 x 465 chart of the last 300 points, a polyline over a
//                              cached grid, repainted at most every 50 ms when either changed

#include "telemetry/frame.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kChunk = 60;

void WakeAtChunk(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        tio.c_cc[VMIN] = kChunk;
        tio.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &tio);
    }
}

// Opens the port as the monitor does, woken once a chunk; says why it cannot.
bool OpenLine(QSerialPort& port, const char* device) {
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", device, qPrintable(port.errorString()));
        return false;
    }
    port.setBaudRate(57600);
    WakeAtChunk(int(port.handle()));
    return true;
}

int PollLoop(const char* device) {
    const int fd = ::open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(device);
        return 1;
    }
    WakeAtChunk(fd);
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 || ::read(fd, buffer, sizeof buffer) == 0) {
            return 0;
        }
    }
}

int QtLoop(int argc, char** argv, const char* device) {
    qputenv("QT_NO_GLIB", "1"); // the monitor's event loop
    QApplication app(argc, argv);
    QWidget window;
    window.resize(729, 505);
    window.show();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(500);
    QSerialPort port(QString::fromLocal8Bit(device));
    if (!OpenLine(port, device)) {
        return 1;
    }
    QObject::connect(&port, &QSerialPort::readyRead, [&port] {
        if (port.bytesAvailable() >= kChunk) {
            port.readAll();
        }
    });
    return app.exec();
}

namespace display {

namespace frame = thermavik::telemetry;
constexpr int kPoints = 300;
constexpr int kChartSide = 465;
constexpr int kFrameIntervalMs = 50;
// The monitor's scale: 16 to 32 degrees, in ten-thousandths.
constexpr double kTop = 320000, kBottom = 160000;

class Chart : public QWidget {
public:
    explicit Chart(QWidget* parent)
        : QWidget(parent), grid_(kChartSide, kChartSide, QImage::Format_RGB32) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(248, 24, kChartSide, kChartSide);
        grid_.fill(Qt::black);
        QPainter p(&grid_);
        p.setPen(QColor(0, 64, 64));
        for (int y = 0; y <= 80; ++y) {
            const int row = int(std::lround(y * (kChartSide - 1) / 80.0));
            p.drawLine(0, row, kChartSide - 1, row);
        }
        for (int x = 0; x <= 60; ++x) {
            const int column = int(std::lround(x * (kChartSide - 1) / 60.0));
            p.drawLine(column, 0, column, kChartSide - 1);
        }
        p.setPen(QColor(128, 0, 0));
        for (const double limit : {300000.0, 180000.0}) {
            p.drawLine(0, row(limit), kChartSide - 1, row(limit));
        }
        points_.fill(0);
    }
    // False when the curve looks the same as before.
    bool add(double tenThousandths) {
        const bool same = filled_ == kPoints && points_.front() == tenThousandths &&
                          std::equal(points_.begin() + 1, points_.end(), points_.begin());
        std::copy(points_.begin() + 1, points_.end(), points_.begin());
        points_.back() = tenThousandths;
        filled_ = std::min(filled_ + 1, kPoints);
        return !same;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, grid_);
        std::array<QPoint, kPoints> line;
        for (int i = 0; i < kPoints; ++i) {
            line[std::size_t(i)] = {int(std::lround(i * (kChartSide - 1) / double(kPoints - 1))),
                                    row(points_[std::size_t(i)])};
        }
        p.setPen(QColor(255, 255, 0));
        p.drawPolyline(line.data() + (kPoints - filled_), filled_);
    }

private:
    static int row(double v) {
        return int(std::lround((kTop - v) * (kChartSide - 1) / (kTop - kBottom)));
    }
    QImage grid_;
    std::array<double, kPoints> points_;
    int filled_ = 0;
};

// The temperature of the first whole frame in the bytes, in ten-thousandths of a degree.
bool Temperature(const QByteArray& bytes, double& value) {
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    const std::size_t at = text.find(frame::kMarker);
    if (at == std::string_view::npos || at + frame::kFrameLength > text.size()) {
        return false;
    }
    const auto* f = reinterpret_cast<const std::uint8_t*>(text.data() + at);
    if (frame::FrameChecksum(f) != f[frame::offset::kChecksum]) {
        return false;
    }
    const double degrees = f[frame::offset::kTempWhole] + f[frame::offset::kTempFrac] / 16.0;
    value = (f[frame::offset::kSignFlag] == frame::kNegativeSign ? -degrees : degrees) * 10000;
    return true;
}

int Loop(int argc, char** argv, const char* device) {
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(729, 505);
    QLabel label(&window);
    label.setGeometry(72, 11, 120, 37);
    QFont big("Arial");
    big.setPixelSize(32);
    big.setBold(true);
    label.setFont(big);
    Chart chart(&window);
    window.show();
    QTimer supervision; // the monitor's 500 ms tick, doing nothing here
    QObject::connect(&supervision, &QTimer::timeout, [] {});
    supervision.start(500);

    QSerialPort port(QString::fromLocal8Bit(device));
    if (!OpenLine(port, device)) {
        return 1;
    }

    QString text;
    bool textChanged = false, curveChanged = false;
    QTimer frameTimer;
    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, [&] {
        if (textChanged) {
            label.setText(text);
        }
        if (curveChanged) {
            chart.update();
        }
        textChanged = curveChanged = false;
    });
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        if (port.bytesAvailable() < kChunk) {
            return;
        }
        double value = 0;
        if (!Temperature(port.readAll(), value)) {
            return;
        }
        const QString now = QString::number(value / 10000, 'f', 4);
        textChanged = textChanged || now != label.text();
        text = now;
        curveChanged = chart.add(value) || curveChanged;
        if ((textChanged || curveChanged) && !frameTimer.isActive()) {
            frameTimer.start(kFrameIntervalMs);
        }
    });
    return app.exec();
}

} // namespace display

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "poll") == 0) {
        return PollLoop(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "qt") == 0) {
        return QtLoop(argc, argv, argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "display") == 0) {
        return display::Loop(argc, argv, argv[2]);
    }
    std::fprintf(stderr, "usage: reader_floor poll|qt|display DEVICE\n");
    return 2;
}
