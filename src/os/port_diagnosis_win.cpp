#include "os/port_diagnosis.h"

namespace thermavik::os {

// No lock files, no permissions of a port's own: the system's refusal is all there is to tell.
std::vector<std::filesystem::path> LockFolders() {
    return {};
}

std::optional<LockHolder> FindLockHolder(const std::string&,
                                         const std::vector<std::filesystem::path>&) {
    return std::nullopt;
}

std::string OpenFailureReason(const std::string&, OpenFault fault, const std::string& systemText,
                              const std::vector<std::filesystem::path>&) {
    switch (fault) {
    case OpenFault::NotFound:
        return "no such device";
    case OpenFault::Refused: // the system refuses a port another program holds
        return "held by another program";
    case OpenFault::Other:
        break;
    }
    return systemText;
}

std::string PortLockState(const std::string&, const std::vector<std::filesystem::path>&) {
    return {};
}

bool DeviceGone(int, const std::string&) {
    return true; // the serial library reports only a removed device this way
}

std::string AccessDenial(const std::string&) {
    return {}; // a COM port has no permissions of its own
}

} // namespace thermavik::os
