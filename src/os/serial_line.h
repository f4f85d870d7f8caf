#pragma once

namespace thermavik::os {

// On Windows (serial_line_win.cpp): sets the line of the serial port behind `handle` (a
// HANDLE): its speed, parity ('N', 'E', 'O', 'M' or 'S'), data and stop bits, binary, with no
// flow control and DTR and RTS raised. False when the handle is no serial port or the port
// refuses the settings.
bool SetSerialLine(void* handle, int baud, char parity, int dataBits, int stopBits);

// On Linux (serial_line.cpp): the same on the terminal behind `descriptor`, raw, with no flow
// control, a read waiting for one byte. False for a speed it does not know or a refusal.
bool SetSerialLine(int descriptor, int baud, char parity, int dataBits, int stopBits);

} // namespace thermavik::os
