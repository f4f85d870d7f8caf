#include "os/serial_device.h"

namespace thermavik::os {

std::optional<std::string> SerialDeviceFor(int number,
                                           const std::function<const char*(const char*)>& getenv) {
    if (number < 1 || number > kHighestComPort) {
        return std::nullopt;
    }
    const std::string variable = "THERMAVIK_COM" + std::to_string(number);
    if (const char* device = getenv(variable.c_str()); device != nullptr && *device != '\0') {
        return device;
    }
#ifdef _WIN32
    // The serial driver opens COM10 and above by this name as well as COM1 to COM9.
    return "COM" + std::to_string(number);
#else
    return "/dev/ttyS" + std::to_string(number - 1);
#endif
}

} // namespace thermavik::os
