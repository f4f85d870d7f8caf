#include "app/settings_location.h"

#include "core/diagnostics.h"
#include "core/monitor.h"

#include <system_error>

namespace thermavik::app {

std::filesystem::path SettingsFile(const std::string& settingsDir) {
    if (settingsDir.empty()) {
        return core::kSettingsFileName;
    }
    const std::filesystem::path dir(settingsDir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    if (ec) {
        core::Report("cannot make the settings folder " + dir.string() + ": " + ec.message());
    }
    return dir / core::kSettingsFileName;
}

} // namespace thermavik::app
