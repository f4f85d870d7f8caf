#pragma once

#include "serial/serial_devices.h"

#include <vector>

namespace thermavik::testing {

// A device list that says what the test puts in it.
class FakeDeviceCatalog : public serial::DeviceCatalog {
public:
    std::vector<serial::SerialDevice> listed;
    int asked = 0;
    std::vector<serial::SerialDevice> devices() override {
        ++asked;
        return listed;
    }
};

// An FTDI adapter as the system describes one.
inline serial::SerialDevice FtdiAdapter() {
    return {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
            "FT232R USB UART", "FTDI", "A50285BI"};
}

} // namespace thermavik::testing
