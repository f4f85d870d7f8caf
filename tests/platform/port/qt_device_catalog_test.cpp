/*
 * Checks how the device catalog turns a folder of symbolic links into devices and boards. Each
 * test fills a temporary folder with links to pseudo-terminals, or to targets that must not count,
 * and hands that folder to the catalog. One result pairs the resolved device path with its link,
 * the other gives the links alone, and a link that leads nowhere appears in neither.
 */
#include "platform/port/qt_device_catalog.h"

#include "support/monitor_fixture.h"
#include "support/pseudo_terminal.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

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
    // Searched by path instead of compared whole, so other devices in the list do no harm.
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const auto& d) { return d.path == adapter.device(); });
    ASSERT_NE(found, devices.end());
    EXPECT_EQ(found->byId, link.string());
    // With a link at hand, the name is the link and not the device path, which may change.
    EXPECT_EQ(found->name(), link.string());
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(), [](const auto& d) {
        return d.byId.find("usb-gone") != std::string::npos;
    })) << "a link to nothing is no device";
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(),
                               [](const auto& a, const auto& b) { return a.path < b.path; }));
}

TEST(QtDeviceCatalog, EveryBoardIsEveryAdapterOfAStableNameThatIsThere) {
    testing::TempDir dir;
    // The unnamed terminal gets no link, so its absence from the result shows that a device
    // without a stable name is no board.
    testing::PseudoTerminal first, second, unnamed;
    const auto a = dir.path() / "usb-Tovanta_Board_A1-if00-port0";
    const auto b = dir.path() / "usb-Tovanta_Board_B2-if00-port0";
    std::filesystem::create_symlink(second.device(), b);
    std::filesystem::create_symlink(first.device(), a);
    std::filesystem::create_symlink("/dev/thermavik-none", dir.path() / "usb-gone-if00-port0");
    QtDeviceCatalog catalog(dir.path());
    std::vector<std::string> boards = catalog.boardDevices();
    // Sorted here because the test relies on no order; the links were made b before a for the same
    // reason.
    std::sort(boards.begin(), boards.end());
    EXPECT_EQ(boards, (std::vector<std::string>{a.string(), b.string()}));
    // One plugged in later is there at the next look.
    testing::PseudoTerminal later;
    const auto c = dir.path() / "usb-Tovanta_Board_C3-if00-port0";
    std::filesystem::create_symlink(later.device(), c);
    // The same catalog object now gives three instead of two, so the folder is read at each call
    // and not just once at construction.
    EXPECT_EQ(catalog.boardDevices().size(), 3u);
}

// What the folder holds is hostile: only links to devices count, and a link another user put
// in a folder others may write to is not followed, wherever it leads.
TEST(QtDeviceCatalog, ALinkToNoDeviceOrAnotherUsersLinkInASharedFolderIsNoBoard) {
    namespace fs = std::filesystem;
    testing::PseudoTerminal adapter;
    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> make;
    } cases[] = {
        {"a link to a plain file",
         [](const fs::path& folder) {
             // The target exists, so a check for a dangling link alone would let this one through.
             testing::WriteBytes(folder / "plain", "");
             fs::create_symlink(folder / "plain", folder / "usb-plain");
         }},
        {"another user's link in a shared folder",
         [&adapter](const fs::path& folder) {
             // Writable by all with the sticky bit set, as /tmp usually is.
             fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
             fs::create_symlink(adapter.device(), folder / "usb-foreign");
             // lchown changes the owner of the link itself and leaves the pseudo-terminal behind
             // it alone.
             ASSERT_EQ(::lchown((folder / "usb-foreign").c_str(), ::geteuid() + 1, ::getegid()), 0)
                 << "the test makes a link of another user's (it runs as root)";
         }},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        const fs::path folder = dir.path() / "by-id";
        fs::create_directories(folder);
        c.make(folder);
        QtDeviceCatalog catalog(folder);
        EXPECT_EQ(catalog.boardDevices(), std::vector<std::string>{}) << c.name;
    }
}

} // namespace
} // namespace thermavik::platform
