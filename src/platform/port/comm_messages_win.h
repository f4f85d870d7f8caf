#pragma once

#include "os/port_diagnosis.h"

#include <string>
#include <windows.h>

namespace thermavik::platform {

// The system's text for an error code, in UTF-8, without the full stop and line end.
std::string SystemMessage(DWORD code);
// The system's message for `code`, with the code.
std::string Coded(DWORD code);
// How a failed open of a port is told, by its code.
os::OpenFault FaultOf(DWORD code);
// Whether a failed read or wait says the device is not there any more.
bool Gone(DWORD code);
// "COM3" is opened as \\.\COM3, the name that also reaches COM10 and above; a name that
// already is a device path stays as it is.
std::wstring DevicePath(const std::string& device);

} // namespace thermavik::platform
