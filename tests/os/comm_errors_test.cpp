/*
 * Checks code by code how ClassifyCommFailure sorts Windows error numbers into Interrupted, after
 * which reading can go on, and Gone, which closes the port.
 */
#include "os/comm_errors.h"

#include <gtest/gtest.h>

namespace thermavik::os {
namespace {

struct FailureCase {
    // The numbers are written out, so the table needs no Windows header; name serves only to label
    // a failed case.
    unsigned long code;
    const char* name;
    CommFailure expected;
};

class CommFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommFailureTest, OnlyAnErrorThatMeansTheDeviceWentClosesThePort) {
    EXPECT_EQ(ClassifyCommFailure(GetParam().code), GetParam().expected) << GetParam().name;
}

// Three codes count as Interrupted, 1117 among them although its name speaks of the device; the
// other eight count as Gone.
INSTANTIATE_TEST_SUITE_P(
    Codes, CommFailureTest,
    ::testing::Values(
        // A purge of the input (or a cancel) ends the pending read: read again.
        FailureCase{995, "ERROR_OPERATION_ABORTED", CommFailure::Interrupted},
        FailureCase{996, "ERROR_IO_INCOMPLETE", CommFailure::Interrupted},
        FailureCase{1117, "ERROR_IO_DEVICE", CommFailure::Interrupted},
        FailureCase{22, "ERROR_BAD_COMMAND", CommFailure::Gone},
        FailureCase{1167, "ERROR_DEVICE_NOT_CONNECTED", CommFailure::Gone},
        FailureCase{5, "ERROR_ACCESS_DENIED", CommFailure::Gone},
        FailureCase{31, "ERROR_GEN_FAILURE", CommFailure::Gone},
        FailureCase{6, "ERROR_INVALID_HANDLE", CommFailure::Gone},
        FailureCase{55, "ERROR_DEV_NOT_EXIST", CommFailure::Gone},
        FailureCase{1617, "ERROR_DEVICE_REMOVED", CommFailure::Gone},
        // A pseudo-terminal under Wine whose other end closed.
        FailureCase{109, "ERROR_BROKEN_PIPE", CommFailure::Gone}));

} // namespace
} // namespace thermavik::os
