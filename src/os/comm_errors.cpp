#include "os/comm_errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace thermavik::os {

namespace {

// The system's codes, as numbers so that the rule is the same (and tested) on every build.
constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kInvalidHandle = 6;
constexpr unsigned long kBadCommand = 22;
constexpr unsigned long kGenFailure = 31;
constexpr unsigned long kDevNotExist = 55;
constexpr unsigned long kBrokenPipe = 109;
constexpr unsigned long kDeviceNotConnected = 1167;
constexpr unsigned long kDeviceRemoved = 1617;

#ifdef _WIN32
static_assert(kAccessDenied == ERROR_ACCESS_DENIED && kInvalidHandle == ERROR_INVALID_HANDLE &&
              kBadCommand == ERROR_BAD_COMMAND && kGenFailure == ERROR_GEN_FAILURE &&
              kDevNotExist == ERROR_DEV_NOT_EXIST && kBrokenPipe == ERROR_BROKEN_PIPE &&

              kDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED &&
              kDeviceRemoved == ERROR_DEVICE_REMOVED);
#endif

} // namespace

CommFailure ClassifyCommFailure(unsigned long code) {
    switch (code) {
    case kAccessDenied:
    case kInvalidHandle:
    case kBadCommand:
    case kGenFailure:
    case kDevNotExist:
    case kBrokenPipe:
    case kDeviceNotConnected:
    case kDeviceRemoved:
        return CommFailure::Gone;
    default:
        return CommFailure::Interrupted;
    }
}

} // namespace thermavik::os
