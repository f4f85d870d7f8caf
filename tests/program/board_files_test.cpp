// The files of one board among many, on the whole monitor of one board.

#include "program/board_files.h"

#include "support/files.h"
#include "support/monitor_fixture.h"
#include "support/polling.h"
#include "support/qt_app.h"

namespace thermavik::program {
namespace {

class BoardFilesTest : public testing::MonitorFixture {
protected:
    QApplication& qt = testing::QtApp();
    Options options;
    BoardNames names;
};

TEST_F(BoardFilesTest, TheStateFileNamedByTheFirstFrameGoesOnWithTheLinksQuality) {
    options.stateFile = (dir.path() / "{board}.json").string();
    m.portName = "COM3";
    BoardFiles files(options, app, names);
    app.observe(files);
    startOn(3);
    std::vector<std::uint8_t> bad = Chunk(At(27, 4));
    bad[20] ^= 0x01; // a byte of the sensor ID: the checksum fails, and no frame names the board
    port.feed(bad);
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "COM3.json"));
    receive(At(27, 4));
    const QJsonObject quality =
        testing::ReadState(dir.path() / "280AC53E0400009B.json")["link_quality"].toObject();
    EXPECT_EQ(quality["checksum_errors_per_minute"].toInt(-1), 1);
    EXPECT_TRUE(quality["seconds_since_reading"].isDouble());
    app.unobserve(files);
}

TEST_F(BoardFilesTest, AnotherBoardOnThePortStartsTheLinksQualityOfItsFileAfresh) {
    options.stateFile = (dir.path() / "{board}.json").string();
    m.portName = "COM3";
    BoardFiles files(options, app, names);
    app.observe(files);
    startOn(3);
    receive(At(27, 4));
    std::vector<std::uint8_t> bad = Chunk(At(27, 4));
    bad[20] ^= 0x01; // a byte of the sensor ID: the checksum fails
    port.feed(bad);
    telemetry::FrameFields other = At(26);
    other.sensorId[7] = 0x11;
    receive(other);
    const QJsonObject quality =
        testing::ReadState(dir.path() / "280AC53E04000011.json")["link_quality"].toObject();
    EXPECT_EQ(quality["checksum_errors_per_minute"].toInt(-1), 0);
    EXPECT_TRUE(quality["seconds_since_reading"].isDouble());
    app.unobserve(files);
}

} // namespace
} // namespace thermavik::program
