/*
 * Checks when the state writer writes its JSON file and what it puts there while it observes the
 * whole monitor. Each test registers a writer, feeds readings through the fixture, reads the file
 * back and unregisters the writer before it goes out of scope.
 */
#include "platform/state_file/state_writer.h"

#include "support/files.h"
#include "support/monitor_fixture.h"
#include "support/polling.h"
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
    // A minute is far longer than the test runs, so the file must stay absent until finish()
    // writes what was held back.
    StateWriter writer(path, 60'000, app);
    app.observe(writer);
    startOn(3);
    receive(At(27, 4));
    EXPECT_FALSE(std::filesystem::exists(path));
    writer.finish();
    EXPECT_NE(ReadBytes(path).find("\"CurTempText\":\"27.2500\""), std::string::npos);
    app.unobserve(writer);
}

TEST_F(StateWriterTest, TheFileHoldsTheLinksQuality) {
    StateWriter writer(path, 0, app);
    app.observe(writer);
    startOn(3);
    receive(At(27, 4));
    std::vector<std::uint8_t> bad = Chunk(At(27, 4));
    bad[20] ^= 0x01; // a byte of the sensor ID: the checksum fails
    port.feed(bad);
    // A good reading follows, so the counts are read from a link that is working again.
    receive(At(27, 4));
    const QJsonObject quality = testing::ReadState(path)["link_quality"].toObject();
    EXPECT_GT(quality["frames_per_second"].toDouble(), 0);
    // The fallback of -1 keeps a missing key from passing as a count, above all where 0 is
    // expected.
    EXPECT_EQ(quality["checksum_errors_per_minute"].toInt(-1), 1);
    EXPECT_EQ(quality["sync_errors_per_minute"].toInt(-1), 0);
    EXPECT_TRUE(quality["seconds_since_reading"].isDouble());
    EXPECT_TRUE(quality["degrading"].isBool());
    app.unobserve(writer);
}

} // namespace
} // namespace thermavik::platform
