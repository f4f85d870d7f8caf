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

struct PrintableCase {
    const char* name;
    std::string line;
    std::string shown;
    friend void PrintTo(const PrintableCase& c, std::ostream* out) { *out << c.name; }
};

class ReportEscapes : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(ReportEscapes, ControlCharactersAndBrokenUtf8ButKeepsTheText) {
    ::testing::internal::CaptureStderr();
    Report(GetParam().line);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "thermavik: " + GetParam().shown + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReportEscapes,
    ::testing::Values(PrintableCase{"PlainText", "cannot open COM3 (/dev/ttyUSB0): no such device",
                                    "cannot open COM3 (/dev/ttyUSB0): no such device"},
                      PrintableCase{"TitleAndClearInAProcessName",
                                    "held by process 18698 (\033]0;PWNED\a\033[2J)",
                                    "held by process 18698 (\\x1b]0;PWNED\\x07\\x1b[2J)"},
                      PrintableCase{"NewlineTabAndDelete", "a\nthermavik: fake\tline\x7f",
                                    "a\\x0athermavik: fake\\x09line\\x7f"},
                      PrintableCase{"ChineseAndDegrees", "RS232串口无法打开！ 25.5 ℃",
                                    "RS232串口无法打开！ 25.5 ℃"},
                      PrintableCase{"ANulByte", std::string("a\0b", 3), "a\\x00b"},
                      PrintableCase{"EightBitCsiAndBrokenUtf8",
                                    "\x9b"
                                    "2J \xc2\x9b"
                                    "2J \xe4\xb8 \xc0\xaf",
                                    "\\x9b2J \\xc2\\x9b2J \\xe4\\xb8 \\xc0\\xaf"},
                      PrintableCase{"SurrogateAndBeyondUnicode", "\xed\xa0\x80 \xf4\x90\x80\x80",
                                    "\\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace thermavik::core
