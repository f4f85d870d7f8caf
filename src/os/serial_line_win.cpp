#include "os/serial_line.h"

#include <windows.h>

namespace thermavik::os {

namespace {

BYTE ToParity(char parity) {
    switch (parity) {
    case 'E':
        return EVENPARITY;
    case 'O':
        return ODDPARITY;
    case 'M':
        return MARKPARITY;
    case 'S':
        return SPACEPARITY;
    default:
        return NOPARITY;
    }
}

} // namespace

bool SetSerialLine(void* handle, int baud, char parity, int dataBits, int stopBits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        return false;
    }
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = BYTE(dataBits);
    dcb.Parity = ToParity(parity);
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    // No flow control; DTR and RTS raised, as opening a terminal device does.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE; // a framing error must not stop every read after it
    return ::SetCommState(handle, &dcb) != 0;
}

} // namespace thermavik::os
