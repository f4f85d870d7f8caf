#include "os/shutdown_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

#ifdef _WIN32

TEST(ShutdownSignals, HasNothingToWatchWhereTheSystemHasNoSuchSignals) {
    ShutdownSignals signals;
    EXPECT_EQ(signals.fd(), -1);
    EXPECT_EQ(signals.take(), 0);
}

#else

TEST(ShutdownSignals, ASignalBecomesReadableInsteadOfEndingTheProcess) {
    ShutdownSignals signals;
    ASSERT_GE(signals.fd(), 0);
    EXPECT_EQ(signals.take(), 0);
    std::raise(SIGTERM);
    std::raise(SIGHUP);
    EXPECT_EQ(signals.take(), SIGHUP);
    EXPECT_EQ(signals.take(), 0);

    // A write into a pipe nobody reads fails with EPIPE rather than killing the process.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    EXPECT_EQ(::write(ends[1], "x", 1), -1);
    ::close(ends[1]);
}

#endif

} // namespace
} // namespace thermavik::os
