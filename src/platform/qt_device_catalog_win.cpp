// The serial devices on Windows: the COM ports among the system's device names.

#include "platform/qt_device_catalog.h"

#include <algorithm>
#include <charconv>
#include <vector>
#include <windows.h>

namespace thermavik::platform {

namespace {

// The number of "COM12", 0 for any other name.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) {
        return 0;
    }
    int number = 0;
    const char* end = name.data() + name.size();
    const auto [last, ec] = std::from_chars(name.data() + 3, end, number);
    return ec == std::errc{} && last == end ? number : 0;
}

// Every name QueryDosDevice knows, as the list of strings it fills in.
std::vector<std::string> DosDeviceNames() {
    std::vector<char> names(64 * 1024);
    for (;;) {
        const DWORD n = ::QueryDosDeviceA(nullptr, names.data(), DWORD(names.size()));
        if (n != 0) {
            names.resize(n);
            break;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || names.size() >= 16 * 1024 * 1024) {
            return {};
        }
        names.resize(names.size() * 2);
    }
    std::vector<std::string> found;
    for (std::size_t at = 0; at < names.size() && names[at] != '\0';) {
        found.emplace_back(names.data() + at);
        at += found.back().size() + 1;
    }
    return found;
}

} // namespace

std::vector<serial::SerialDevice> QtDeviceCatalog::devices() {
    std::vector<serial::SerialDevice> found;
    for (const std::string& name : DosDeviceNames()) {
        if (ComNumber(name) > 0) {
            found.push_back({name, {}, {}, {}, {}});
        }
    }
    // COM2 before COM10.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return ComNumber(a.path) < ComNumber(b.path); });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.path == b.path; }),
                found.end());
    return found;
}

} // namespace thermavik::platform
