#include "os/port_diagnosis.h"

#include "support/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

#ifndef _WIN32
// Any user may put something at a lock file's name in a shared folder: what is no regular
// file is no lock, and is never waited on; a live lock further on is still found.
TEST(FindLockHolder, WhatIsNoRegularFileAtTheLockFilesNameIsNoLock) {
    testing::TempDir pipes;
    testing::TempDir devices;
    testing::TempDir live;
    ASSERT_EQ(::mkfifo((pipes.path() / "LCK..ttyUSB0").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/zero", devices.path() / "LCK..ttyUSB0");
    EXPECT_FALSE(FindLockHolder("/dev/ttyUSB0", {pipes.path(), devices.path()}));
    testing::WriteBytes(live.path() / "LCK..ttyUSB0", std::to_string(::getpid()) + "\n");
    const auto holder = FindLockHolder("/dev/ttyUSB0", {pipes.path(), devices.path(), live.path()});
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, ::getpid());
}
#endif

} // namespace
} // namespace thermavik::os
