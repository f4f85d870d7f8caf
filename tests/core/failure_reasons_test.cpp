// Every warning box comes with one line on stderr that says what failed and why.

#include "core/startup.h"

#include "support/monitor_fixture.h"

namespace thermavik::core {
namespace {

using testing::WriteBytes;

class FailureReasonsTest : public testing::MonitorFixture {
protected:
    // Runs `step` and returns what it wrote to stderr.
    template <typename Step> std::string stderrOf(Step step) {
        ::testing::internal::CaptureStderr();
        step();
        return ::testing::internal::GetCapturedStderr();
    }
    std::string file() const { return comRs().string(); }
};

TEST_F(FailureReasonsTest, EveryFailedStartUpSaysWhy) {
    struct Case {
        const char* name;
        const char* content; // nullptr: no ComRs
        std::string line;
    };
    const Case cases[] = {
        {"the first run", nullptr,
         "cannot read " + file() + ": no such file (pick a port in the list to make it)"},
        {"a negative number", " -3 \r\n", file() + " holds \"-3\", which is no port number"},
        {"port zero", "", "cannot open COM0: no such port"},
        {"a device that is not there", " 7 \r\n", "cannot open COM7 (memory:COM7): no such device"},
    };
    port.refusedPorts.insert(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(comRs());
        if (c.content != nullptr) {
            WriteBytes(comRs(), c.content);
        }
        desktop.boxes.clear();
        EXPECT_EQ(stderrOf([&] { Startup(m); }), "thermavik: " + c.line + "\n");
        EXPECT_EQ(desktop.boxes.size(), 1u);
    }
}

TEST_F(FailureReasonsTest, EveryFailedPickSaysWhy) {
    startOn(3);
    port.refusedPorts.insert(9);
    EXPECT_EQ(stderrOf([&] { window.comdk.userPicks(8); }),
              "thermavik: cannot open COM9 (memory:COM9): no such device\n");

    std::filesystem::remove(comRs());
    std::filesystem::create_directory(comRs()); // a folder that takes no file of that name
    const std::string line = stderrOf([&] { window.comdk.userPicks(2); });
    EXPECT_EQ(line.rfind("thermavik: cannot write " + file() + ": ", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(desktop.boxes.size(), 2u);
}

TEST_F(FailureReasonsTest, NothingIsSaidWhenAllGoesWell) {
    EXPECT_EQ(stderrOf([&] { startOn(3); }), "");
    EXPECT_EQ(stderrOf([&] { window.comdk.userPicks(4); }), "");
}

} // namespace
} // namespace thermavik::core
