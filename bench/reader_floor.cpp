// What reading the line costs before the monitor does anything with it: the same device, the
// same wake-up per 60-byte chunk (VMIN), and nothing else.
//   reader_floor poll DEVICE   a plain poll and read loop: the kernel's share
//   reader_floor qt DEVICE     QSerialPort in Qt's event loop with a shown, empty window of
//                              the monitor's size and a 500 ms timer, as the monitor has

#include <QApplication>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", device, qPrintable(port.errorString()));
        return 1;
    }
    port.setBaudRate(57600);
    WakeAtChunk(int(port.handle()));
    QObject::connect(&port, &QSerialPort::readyRead, [&port] {
        if (port.bytesAvailable() >= kChunk) {
            port.readAll();
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "poll") == 0) {
        return PollLoop(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "qt") == 0) {
        return QtLoop(argc, argv, argv[2]);
    }
    std::fprintf(stderr, "usage: reader_floor poll|qt DEVICE\n");
    return 2;
}
