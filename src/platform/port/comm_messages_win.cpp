/*
 * Turns Win32 error codes into what the driver reports and decides by: readable text, the kind of
 * a failed open, and whether the device is gone. Strings pass between the callers' UTF-8 and the
 * UTF-16 of the system's wide calls. No state is kept here, so the functions can be called in any
 * order.
 */
#include "platform/port/comm_messages_win.h"

#include "os/comm_errors.h"

#include <algorithm>
#include <cstring>

namespace thermavik::platform {

// The codes the rule of a failed read knows by number are the system's.
static_assert(os::comm_code::kAccessDenied == ERROR_ACCESS_DENIED &&
              os::comm_code::kInvalidHandle == ERROR_INVALID_HANDLE &&
              os::comm_code::kBadCommand == ERROR_BAD_COMMAND &&
              os::comm_code::kGenFailure == ERROR_GEN_FAILURE &&
              os::comm_code::kDevNotExist == ERROR_DEV_NOT_EXIST &&
              os::comm_code::kBrokenPipe == ERROR_BROKEN_PIPE &&
              os::comm_code::kDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED &&
              os::comm_code::kDeviceRemoved == ERROR_DEVICE_REMOVED);

namespace {

std::wstring Wide(const std::string& text) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // "COM3" gives 4. Empty text gives 0 and an empty result.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(n, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

} // namespace

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast;
    // LocalFree releases it, and accepts null when the call failed.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text != nullptr) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
        message.resize(std::size_t(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), message.data(), size, nullptr, nullptr);
    }
    ::LocalFree(text);
    // "Access is denied.\r\n" loses its last three characters here. A message left empty falls
    // back to the number, as "error 5".
    while (!message.empty() && std::strchr(" .\r\n", message.back()) != nullptr) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

os::OpenFault FaultOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return os::OpenFault::NotFound;
    case ERROR_ACCESS_DENIED: // what the system says of a port another program holds
    case ERROR_SHARING_VIOLATION:
        return os::OpenFault::Refused;
    default:
        return os::OpenFault::Other;
    }
}

std::wstring DevicePath(const std::string& device) {
    // Searching backwards from position 0 tests the prefix alone.
    return Wide(device.rfind("\\\\", 0) == 0 ? device : "\\\\.\\" + device);
}

std::string Coded(DWORD code) {
    return SystemMessage(code) + " (error " + std::to_string(code) + ")";
}

bool Gone(DWORD code) {
    return os::ClassifyCommFailure(code) == os::CommFailure::Gone;
}

} // namespace thermavik::platform
