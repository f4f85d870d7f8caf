// The settings file reader over arbitrary content: it never crashes, refuses only with its
// own error, and every file the program itself writes reads back as the number written.

#include "core/port_setting.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace thermavik::core;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    try {
        const std::string field = LastField(content);
        if (field.size() > size) {
            std::abort();
        }
        (void)PortNumberOfField(field);
    } catch (const SettingsError&) {
        // a refusal: the warning box
    }
    // The program writes 1 to 16; every number of up to two digits reads back.
    if (size > 0 && data[0] < 100) {
        const std::uint8_t port = data[0];
        if (PortNumberOfField(LastField(FormatPortSetting(port))) != port) {
            std::fprintf(stderr, "%u does not read back\n", unsigned(port));
            std::abort();
        }
    }
    return 0;
}
