// The floors the monitor is measured against: the least code that reads the same device and
// does the job, and nothing else.
//   reader_floor read DEVICE    blocking read() into one buffer, nothing else: the reference
//                               the other floors are checked against
//   reader_floor poll DEVICE    poll() and read() into one buffer
//   reader_floor timer DEVICE   woken by a 50 ms timeout alone (ppoll on nothing), then a
//                               non-blocking read(): what a timer-drained wake costs at least
//   reader_floor qt DEVICE      QSerialPort in Qt's event loop, counting the bytes it reads
//   reader_floor display DEVICE a window of the monitor's size that shows only the latest
//                               temperature (one label) and the curve of the last 300
//                               readings (a polyline), repainted at most every 50 ms when
//                               either changed
// The POSIX floors put the line in raw mode at 57600 bit/s and leave the rest as it is; the Qt
// ones leave the line to QSerialPort.

#include "telemetry/frame.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

char buffer[4096];

int OpenRaw(const char* device, int flags) {
    const int fd = ::open(device, O_RDONLY | O_NOCTTY | flags);
    if (fd < 0) {
        std::perror(device);
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

int ReadLoop(const char* device) {
    const int fd = OpenRaw(device, 0);
    while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
    }
    return fd < 0 ? 1 : 0;
}

int PollLoop(const char* device) {
    const int fd = OpenRaw(device, O_NONBLOCK);
    pollfd p{fd, POLLIN, 0};
    // Ends when the line hangs up, not when a wake-up finds nothing.
    while (fd >= 0 && ::poll(&p, 1, -1) >= 0 &&
           (::read(fd, buffer, sizeof buffer) > 0 || errno == EAGAIN)) {
    }
    return fd < 0 ? 1 : 0;
}

int TimerLoop(const char* device) {
    const int fd = OpenRaw(device, O_NONBLOCK);
    const timespec interval{0, 50'000'000};
    while (fd >= 0 && ::ppoll(nullptr, 0, &interval, nullptr) >= 0 &&
           (::read(fd, buffer, sizeof buffer) > 0 || errno == EAGAIN)) {
    }
    return fd < 0 ? 1 : 0;
}

bool OpenLine(QSerialPort& port, const char* device) {
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", device, qPrintable(port.errorString()));
        return false;
    }
    port.setBaudRate(57600);
    return true;
}

int QtLoop(int argc, char** argv, const char* device) {
    qputenv("QT_NO_GLIB", "1"); // the monitor's event loop
    QCoreApplication app(argc, argv);
    QSerialPort port(QString::fromLocal8Bit(device));
    if (!OpenLine(port, device)) {
        return 1;
    }
    std::uint64_t bytes = 0;
    QObject::connect(&port, &QSerialPort::readyRead,
                     [&] { bytes += std::uint64_t(port.read(buffer, sizeof buffer)); });
    const int code = app.exec();
    return code + int(bytes == 0);
}

namespace display {

namespace frame = thermavik::telemetry;
constexpr int kPoints = 300;
constexpr int kChartSide = 465;
constexpr int kFrameIntervalMs = 50;
// The monitor's scale: 16 to 32 degrees.
constexpr double kTop = 32, kBottom = 16;

class Curve : public QWidget {
public:
    explicit Curve(QWidget* parent) : QWidget(parent) {
        setGeometry(248, 24, kChartSide, kChartSide);
        QPalette black;
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
    }
    // False when the curve looks the same as before.
    bool add(double degrees) {
        const bool same = filled_ == kPoints && points_.front() == degrees &&
                          std::equal(points_.begin() + 1, points_.end(), points_.begin());
        std::copy(points_.begin() + 1, points_.end(), points_.begin());
        points_.back() = degrees;
        filled_ = std::min(filled_ + 1, kPoints);
        return !same;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        std::array<QPoint, kPoints> line;
        for (int i = 0; i < kPoints; ++i) {
            const double y = (kTop - points_[std::size_t(i)]) / (kTop - kBottom);
            line[std::size_t(i)] = {i * (kChartSide - 1) / (kPoints - 1),
                                    int(std::lround(y * (kChartSide - 1)))};
        }
        QPainter p(this);
        p.setPen(Qt::yellow);
        p.drawPolyline(line.data() + (kPoints - filled_), filled_);
    }

private:
    std::array<double, kPoints> points_{};
    int filled_ = 0;
};

// Takes each whole frame with a good checksum from the bytes, in degrees, and keeps what may
// still become one.
template <typename Take> void TakeFrames(QByteArray& bytes, Take take) {
    const QByteArray marker(frame::kMarker.data(), qsizetype(frame::kMarker.size()));
    const auto length = qsizetype(frame::kFrameLength);
    qsizetype done = 0;
    for (qsizetype at = 0; (at = bytes.indexOf(marker, done)) >= 0 && at + length <= bytes.size();
         done = at + length) {
        const auto* f = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
        if (frame::FrameChecksum(f) == f[frame::offset::kChecksum]) {
            const double degrees =
                f[frame::offset::kTempWhole] + f[frame::offset::kTempFrac] / 16.0;
            take(f[frame::offset::kSignFlag] == frame::kNegativeSign ? -degrees : degrees);
        }
    }
    const qsizetype at = bytes.indexOf(marker, done);
    bytes.remove(0, at >= 0 ? at : std::max(done, bytes.size() - marker.size() + 1));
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
    Curve curve(&window);
    window.show();
    QSerialPort port(QString::fromLocal8Bit(device));
    if (!OpenLine(port, device)) {
        return 1;
    }
    QString text;
    bool changed = false;
    QTimer frameTimer;
    frameTimer.setSingleShot(true);
    QObject::connect(&frameTimer, &QTimer::timeout, [&] {
        label.setText(text);
        curve.update();
    });
    QByteArray pending;
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        pending += port.readAll();
        changed = false;
        TakeFrames(pending, [&](double degrees) {
            const QString now = QString::number(degrees, 'f', 4);
            changed = curve.add(degrees) || now != text || changed;
            text = now;
        });
        if (changed && !frameTimer.isActive()) {
            frameTimer.start(kFrameIntervalMs);
        }
    });
    return app.exec();
}

} // namespace display

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc == 3 ? argv[1] : "";
    if (std::strcmp(mode, "read") == 0) {
        return ReadLoop(argv[2]);
    }
    if (std::strcmp(mode, "poll") == 0) {
        return PollLoop(argv[2]);
    }
    if (std::strcmp(mode, "timer") == 0) {
        return TimerLoop(argv[2]);
    }
    if (std::strcmp(mode, "qt") == 0) {
        return QtLoop(argc, argv, argv[2]);
    }
    if (std::strcmp(mode, "display") == 0) {
        return display::Loop(argc, argv, argv[2]);
    }
    std::fprintf(stderr, "usage: reader_floor read|poll|timer|qt|display DEVICE\n");
    return 2;
}
