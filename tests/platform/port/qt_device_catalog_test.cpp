#include "platform/port/qt_device_catalog.h"

#include "support/monitor_fixture.h"
#include "support/pseudo_terminal.h"

#include <algorithm>

namespace thermavik::platform {
namespace {

TEST(QtDeviceCatalog, ADeviceInTheByIdFolderIsListedUnderItsStableName) {
    testing::TempDir dir;
    testing::PseudoTerminal adapter;
    const auto link = dir.path() / "usb-Tovanta_Board_A1-if00-port0";
    std::filesystem::create_symlink(adapter.device(), link);
    std::filesystem::create_symlink("/dev/thermavik-none", dir.path() / "usb-gone-if00-port0");
    QtDeviceCatalog catalog(dir.path());
    const auto devices = catalog.devices();
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const auto& d) { return d.path == adapter.device(); });
    ASSERT_NE(found, devices.end());
    EXPECT_EQ(found->byId, link.string());
    EXPECT_EQ(found->name(), link.string());
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(), [](const auto& d) {
        return d.byId.find("usb-gone") != std::string::npos;
    })) << "a link to nothing is no device";
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(),
                               [](const auto& a, const auto& b) { return a.path < b.path; }));
}

} // namespace
} // namespace thermavik::platform
