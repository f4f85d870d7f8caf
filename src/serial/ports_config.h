#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::serial {

// The per-user port settings: which device a COM number opens, and whether a port whose
// device went away is opened again when it comes back. One setting a line:
//
//   # comments and blank lines are ignored
//   COM3 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
//   COM4 = /dev/ttyUSB9  # a '#' after a space or a tab starts a comment too
//   reconnect = yes
//
// Lines may end in CR LF, and a UTF-8 byte order mark at the start is no part of the first.
struct PortsConfig {
    std::map<int, std::string> devices;
    bool reconnect = false;
};

struct ParsedPortsConfig {
    PortsConfig config;
    // One message a bad line, naming the file and the line; the line is ignored. One more
    // names the ports the file gives beyond the port list's last row; they count all the same.
    std::vector<std::string> problems;
};

ParsedPortsConfig ParsePortsConfig(std::string_view content, const std::string& fileName);

// The content with COMn set to `device` (keeping the comment of the line it replaces), or with
// COMn's lines removed when `device` is empty; every other line, the byte order mark and the
// line ends stay as they were.
std::string WithPortDevice(std::string_view content, int number, const std::string& device);

// The ports file on disk. It is read again at every load, so that a change made by hand
// counts at the next opening.
class PortsFile {
public:
    using Reporter = std::function<void(const std::string&)>;
    // An empty path stands for no file: nothing is read or written.
    explicit PortsFile(std::filesystem::path path, Reporter report);

    const std::filesystem::path& path() const { return path_; }

    // Reads the file. A missing file is no mapping; one that cannot be read, and every bad
    // line, is reported once for as long as the file stays as it is, and otherwise ignored.
    const PortsConfig& load();
    const PortsConfig& config() const { return config_; }

    // Writes COMn = device (empty: back to the default), creating the folder as needed.
    // Returns the reason of a failure, empty on success.
    std::string setDevice(int number, const std::string& device);

private:
    std::filesystem::path path_;
    Reporter report_;
    PortsConfig config_;
    std::string lastReported_; // what the problems last reported were about
};

} // namespace thermavik::serial
