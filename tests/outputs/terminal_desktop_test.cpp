#include "outputs/terminal_desktop.h"

#include <gtest/gtest.h>

namespace thermavik::outputs {
namespace {

TEST(TerminalDesktop, TheBoxIsALineOnStderrAndTheBellRingsOnlyWithATerminal) {
    int rung = 0;
    TerminalDesktop withTerminal([&rung] { ++rung; });
    ::testing::internal::CaptureStderr();
    withTerminal.MessageBox("RS232串口无法打开！", "警告", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "thermavik: 警告: RS232串口无法打开！\n");
    withTerminal.Beep();
    EXPECT_EQ(rung, 1);
    TerminalDesktop withoutTerminal(nullptr);
    withoutTerminal.Beep(); // nothing to ring, nothing happens
    withoutTerminal.OpenUrl("https://www.tovanta.example");
    EXPECT_EQ(rung, 1);
}

} // namespace
} // namespace thermavik::outputs
