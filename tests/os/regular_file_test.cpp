/*
 * Holds the reading of files to the limits its caller sets: a size, whether links are followed,
 * and who may own or write the file. Whole reads return content, an error text and a flag for a
 * missing file together; the last test uses the open file object directly, to change the file
 * between opening and reading.
 */
#include "os/regular_file.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The caller supplies this text, and it comes back unchanged as the error when the limit is
// passed.
constexpr std::string_view kTooLarge = "larger than a test file";

TEST(RegularFile, ASmallRegularFileIsReadWhole) {
    TempDir dir;
    WriteBytes(dir.path() / "f", "line\r\nmore");
    // The last rule refuses files that others may write, so the mode is set here rather than left
    // to the umask.
    std::filesystem::permissions(dir.path() / "f", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write);
    const FileContent read = ReadRegularFile(dir.path() / "f", {16, kTooLarge, true, true});
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.content, "line\r\nmore");
    // A missing file sets its own flag besides the error, so callers can tell it from a refusal.
    const FileContent none = ReadRegularFile(dir.path() / "none", {});
    EXPECT_TRUE(none.missing);
    EXPECT_EQ(none.error, "No such file or directory");
}

// Each of these is refused at once with its reason, none waited on or read without end.
TEST(RegularFile, WhatIsNoSmallRegularFileOfItsOwnerIsRefusedWithoutWaiting) {
    TempDir dir;
    const auto at = [&dir](const char* name) { return dir.path() / name; };
    // One byte over the limit of 16 used in the table.
    WriteBytes(at("long"), std::string(17, 'x'));
    std::filesystem::create_directory(at("folder"));
    // Where the rules are left empty, the defaults apply; a name is used only in failure messages.
    const struct {
        const char* name;
        std::filesystem::path path;
        FileRules rules;
        std::string error;
    } cases[] = {
        {"a folder", at("folder"), {}, "not a regular file"},
        {"too large", at("long"), {16, kTooLarge}, std::string(kTooLarge)},
#ifndef _WIN32
        {"a named pipe", at("pipe"), {}, "not a regular file"},
        {"a device that never ends", "/dev/zero", {}, "not a regular file"},
        {"a link to that device", at("zero"), {}, "not a regular file"},
        {"a link not followed",
         at("link"),
         {16, kTooLarge, true},
         "a symbolic link, which is not followed here"},
        {"others may write it",
         at("open"),
         {16, kTooLarge, false, true},
         "others may write it (mode 0666; chmod go-w it)"},
        {"its group may write it",
         at("group"),
         {16, kTooLarge, false, true},
         "others may write it (mode 0620; chmod go-w it)"},
        {"another user's",
         at("nobody"),
         {16, kTooLarge, false, true},
         "owned by another user (uid 65534), not by uid " + std::to_string(::geteuid()) +
             " or root"},
#endif
    };
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    // Under the default rules this link is followed, and the device behind it is what gets
    // refused.
    std::filesystem::create_symlink("/dev/zero", at("zero"));
    WriteBytes(at("target"), "secret");
    std::filesystem::create_symlink(at("target"), at("link"));
    // The modes are set by chmod because the umask could take away the write bits given at
    // creation.
    for (const auto& [name, mode] : {std::pair{"open", 0666}, std::pair{"group", 0620}}) {
        WriteBytes(at(name), "secret");
        ASSERT_EQ(::chmod(at(name).c_str(), mode_t(mode)), 0);
    }
    WriteBytes(at("nobody"), "secret");
    const bool chowned = ::chown(at("nobody").c_str(), 65534, 65534) == 0;
#endif
    for (const auto& c : cases) {
#ifndef _WIN32
        if (c.path == at("nobody") && !chowned) {
            continue; // only root gives a file away
        }
#endif
        const FileContent read = ReadRegularFile(c.path, c.rules);
        EXPECT_EQ(read.error, c.error) << c.name;
        EXPECT_EQ(read.content, "") << c.name;
        // The file is there but refused, which must not look like a missing one.
        EXPECT_FALSE(read.missing) << c.name;
    }
}

TEST(RegularFile, AFileThatGrowsPastTheLimitWhileOpenStopsThere) {
    TempDir dir;
    WriteBytes(dir.path() / "f", "12345");
    // Five bytes are within the limit of 8 on opening; the four appended next make nine, so only a
    // check made while reading can notice.
    RegularFile file(dir.path() / "f", {8, kTooLarge});
    ASSERT_TRUE(file.isOpen());
    std::ofstream(dir.path() / "f", std::ios::app | std::ios::binary) << "6789";
    char buffer[16];
    // The buffer has room for all nine bytes, yet none are handed over.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(file.error(), kTooLarge);
}

} // namespace
} // namespace thermavik::os
