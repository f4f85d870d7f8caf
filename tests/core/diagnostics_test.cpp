#include "core/diagnostics.h"

#include <gtest/gtest.h>

namespace thermavik::core {
namespace {

TEST(FailureReport, SaysEachCauseOnceAndTheRecoveryOnce) {
    FailureReport report;
    ::testing::internal::CaptureStderr();
    report.succeeded("state file written again"); // nothing failed yet
    report.failed("cannot write s.json: No space left on device");
    report.failed("cannot write s.json: No space left on device");
    report.failed("cannot write s.json: Permission denied");
    EXPECT_TRUE(report.failing());
    report.succeeded("state file written again");
    report.succeeded("state file written again");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "thermavik: cannot write s.json: No space left on device\n"
              "thermavik: cannot write s.json: Permission denied\n"
              "thermavik: state file written again\n");
    EXPECT_FALSE(report.failing());
}

} // namespace
} // namespace thermavik::core
