#pragma once

namespace thermavik::os {

// What a failed read (or wait) on an open serial port says of its device, by the Windows
// system's error code.
enum class CommFailure {
    Gone,        // the device is not there any more: the port closes
    Interrupted, // the read was ended from this side (a purge of the input, a cancel) or failed
                 // once for a reason that does not mean the device went: it is started again
};

// ERROR_BAD_COMMAND, ERROR_DEVICE_NOT_CONNECTED, ERROR_ACCESS_DENIED (of a port that was open),
// ERROR_GEN_FAILURE, ERROR_INVALID_HANDLE, a device removed or no longer there, and the broken
// pipe of a pseudo-terminal under Wine whose other end closed are Gone; everything else,
// ERROR_OPERATION_ABORTED first, is Interrupted.
CommFailure ClassifyCommFailure(unsigned long code);

} // namespace thermavik::os
