#include "platform/state_file/state_writer.h"

#include "support/files.h"
#include "support/monitor_fixture.h"
#include "support/qt_app.h"

#include <filesystem>

namespace thermavik::platform {
namespace {

using testing::ReadBytes;

// The writer observed on the whole monitor, as the outputs observe it.
class StateWriterTest : public testing::MonitorFixture {
protected:
    QApplication& qt = testing::QtApp();
    testing::TempDir dir;
    std::filesystem::path path = dir.path() / "state.json";
};

TEST_F(StateWriterTest, AsAnObserverWritesAfterEveryEventWithoutAPeriod) {
    StateWriter writer(path, 0, app);
    app.observe(writer);
    startOn(3);
    receive(At(27, 4));
    EXPECT_NE(ReadBytes(path).find("\"CurTempText\":\"27.2500\""), std::string::npos);
    app.unobserve(writer);
}

TEST_F(StateWriterTest, WithAPeriodTheNewestStateWaitsForItOrForTheEnd) {
    StateWriter writer(path, 60'000, app);
    app.observe(writer);
    startOn(3);
    receive(At(27, 4));
    EXPECT_FALSE(std::filesystem::exists(path));
    writer.finish();
    EXPECT_NE(ReadBytes(path).find("\"CurTempText\":\"27.2500\""), std::string::npos);
    app.unobserve(writer);
}

} // namespace
} // namespace thermavik::platform
