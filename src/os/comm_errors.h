#pragma once

namespace thermavik::os {

// The system's codes that ClassifyCommFailure knows, as numbers so that the rule is the same
// (and tested) on every build; the Windows driver checks them against the system's names.
namespace comm_code {
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kInvalidHandle = 6;
constexpr unsigned long kBadCommand = 22;
constexpr unsigned long kGenFailure = 31;
constexpr unsigned long kDevNotExist = 55;
constexpr unsigned long kBrokenPipe = 109;
constexpr unsigned long kDeviceNotConnected = 1167;
constexpr unsigned long kDeviceRemoved = 1617;
} // namespace comm_code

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
