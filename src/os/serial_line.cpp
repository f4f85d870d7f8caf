#include "os/serial_line.h"

#include <termios.h>

namespace thermavik::os {

namespace {

speed_t ToSpeed(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

tcflag_t ToCharacterSize(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Mark and space parity have no flag of their own: CMSPAR turns odd into mark, even into space.
tcflag_t ToParityFlags(char parity) {
    switch (parity) {
    case 'E':
        return PARENB;
    case 'O':
        return PARENB | PARODD;
    case 'M':
        return PARENB | PARODD | CMSPAR;
    case 'S':
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

} // namespace

bool SetSerialLine(int descriptor, int baud, char parity, int dataBits, int stopBits) {
    const speed_t speed = ToSpeed(baud);
    termios tio{};
    if (speed == B0 || ::tcgetattr(descriptor, &tio) != 0) {
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | ToCharacterSize(dataBits) | ToParityFlags(parity);
    if (stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (parity != 'N') {
        tio.c_iflag |= INPCK;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ::cfsetispeed(&tio, speed) == 0 && ::cfsetospeed(&tio, speed) == 0 &&
           ::tcsetattr(descriptor, TCSANOW, &tio) == 0;
}

} // namespace thermavik::os
