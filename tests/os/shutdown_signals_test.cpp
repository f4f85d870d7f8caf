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

// Whatever this test process inherited, the hang-up starts out as the system's default.
void DefaultHangUp() {
    std::signal(SIGHUP, SIG_DFL);
}

TEST(ShutdownSignals, ASignalBecomesReadableInsteadOfEndingTheProcess) {
    DefaultHangUp();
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

TEST(ShutdownSignals, AHangUpIgnoredAtTheStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    {
        ShutdownSignals signals;
        std::raise(SIGHUP);
        EXPECT_EQ(signals.take(), 0);
        std::raise(SIGTERM);
        EXPECT_EQ(signals.take(), SIGTERM) << "the others are still watched";
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "and it is left ignored at the end";
    DefaultHangUp();
}

#endif

} // namespace
} // namespace thermavik::os
