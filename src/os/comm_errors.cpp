#include "os/comm_errors.h"

namespace thermavik::os {

CommFailure ClassifyCommFailure(unsigned long code) {
    using namespace comm_code;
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
