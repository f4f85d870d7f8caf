// The serial devices on Windows: the COM ports the system lists, in the registry's
// HARDWARE\DEVICEMAP\SERIALCOMM (what Windows' own port list is made of) and among its device
// names, each with what its device manager calls it ("USB-SERIAL CH340"), from SetupAPI.

#include "platform/port/qt_device_catalog.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

namespace thermavik::platform {

namespace {

// The class of serial and parallel ports in the device manager.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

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

std::string Utf8(const wchar_t* text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n) : 1, '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    }
    out.resize(out.size() - 1);
    return out;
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

// The port names in SERIALCOMM: each value's data is one ("COM3").
std::vector<std::string> SerialCommNames() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::string> found;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[256] = {};
        DWORD nameSize = 256;
        DWORD dataSize = sizeof data - sizeof(wchar_t); // room for the end the data may lack
        DWORD type = 0;
        const LONG rc = ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type,
                                        reinterpret_cast<BYTE*>(data), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (rc == ERROR_SUCCESS && type == REG_SZ) {
            found.push_back(Utf8(data));
        }
    }
    ::RegCloseKey(key);
    return found;
}

// The port name of a device of the ports class: its "PortName" value.
std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t port[64] = {};
    DWORD size = sizeof port - sizeof(wchar_t);
    DWORD type = 0;
    const bool read = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(port), &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return read && type == REG_SZ ? Utf8(port) : std::string();
}

// What the device manager calls each present port, by port name, where it has a name.
std::map<std::string, std::string> FriendlyNames() {
    std::map<std::string, std::string> names;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        wchar_t friendly[256] = {};
        const std::string port = PortName(set, device);
        if (ComNumber(port) > 0 &&
            ::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly),
                                                sizeof friendly - sizeof(wchar_t), nullptr)) {
            names[port] = serial::WithoutPortName(Utf8(friendly), port);
        }
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return names;
}

} // namespace

std::vector<serial::SerialDevice> QtDeviceCatalog::devices() {
    std::vector<std::string> names = SerialCommNames();
    for (std::string& name : DosDeviceNames()) {
        names.push_back(std::move(name));
    }
    const std::map<std::string, std::string> friendly = FriendlyNames();
    std::vector<serial::SerialDevice> found;
    for (const std::string& name : names) {
        if (ComNumber(name) > 0) {
            const auto it = friendly.find(name);
            found.push_back({name, {}, it == friendly.end() ? "" : it->second, {}, {}});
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

std::vector<std::string> QtDeviceCatalog::boardDevices() {
    std::vector<std::string> ports;
    for (const serial::SerialDevice& d : devices()) {
        ports.push_back(d.path);
    }
    return ports;
}

} // namespace thermavik::platform
