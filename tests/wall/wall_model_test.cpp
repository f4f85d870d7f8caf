/*
 * Checks the wall's rules on updates built by hand, without a broker or a window. Both update and
 * tiles take the time as an argument, so hours of silence and days of history pass without
 * waiting, and a test can look at the same model at several moments. The model joins the states,
 * the availability and the process updates of a board under its id, and derives from them the
 * order, filter, age and staleness of the tiles. The remaining tests cover the names file that
 * gives boards their names and the JSON written from the tiles.
 */
#include "wall/wall_model.h"
#include "wall/wall_state.h"

#include "support/files.h"

#include <gtest/gtest.h>

namespace thermavik::wall {
namespace {

using app::Alarm;
using ui::LinkState;

constexpr history::Millis kStart = 1'767'000'000'000; // the simulated clock's start

// Leaves the kind at its default and sets no reading time, so the age of such a state counts from
// the time given to update.
BoardUpdate State(const std::string& id, double temperature, Alarm alarm = Alarm::None,
                  LinkState link = LinkState::Ok) {
    BoardUpdate u;
    u.id = id;
    u.temperature = temperature;
    u.reading = true;
    u.alarm = alarm;
    u.link = link;
    return u;
}

// An empty `online` withdraws what the monitor said of the board, which is not the same as saying
// offline.
BoardUpdate Availability(const std::string& id, const std::string& monitor,
                         std::optional<bool> online) {
    BoardUpdate u;
    u.id = id;
    u.kind = BoardUpdate::Kind::Availability;
    u.monitor = monitor;
    u.online = online;
    return u;
}

std::vector<std::string> Order(const WallModel& model, history::Millis now) {
    std::vector<std::string> ids;
    for (const Tile& t : model.tiles(now)) {
        ids.push_back(t.board->id);
    }
    return ids;
}

TEST(WallModel, AlarmsAndFaultsSortFirstThenDegradingThenTheRestByName) {
    WallModel model({}, {});
    model.update(State("A1", 22), kStart);
    model.update(State("B2", 31, Alarm::High), kStart);
    BoardUpdate degrading = State("C3", 22);
    // The quality is optional and must hold a value before its flag can be set through it.
    degrading.quality = LinkQuality{};
    degrading.quality->degrading = true;
    model.update(degrading, kStart);
    model.update(State("D4", 22), kStart);
    model.update(Availability("D4", "pc-1", false), kStart);
    model.update(State("E5", 22, Alarm::None, LinkState::Checksum), kStart);
    model.update(State("F6", 15, Alarm::Low), kStart);
    // B2 and F6 have alarms, D4 is offline and E5 has a link fault: the four form one group sorted
    // by name, so an alarm does not go before a fault. C3, only degrading, follows, and A1 is
    // last. No names were given, so the ids serve as names.
    EXPECT_EQ(Order(model, kStart), (std::vector<std::string>{"B2", "D4", "E5", "F6", "C3", "A1"}));
    const std::vector<Tile> tiles = model.tiles(kStart);
    // D4's own state says the link is fine; the offline word of its monitor goes before it.
    EXPECT_EQ(LinkText(tiles[1]), "offline");
    EXPECT_EQ(LinkText(tiles[2]), "checksum");
}

TEST(WallModel, ABoardIsOfflineOnlyWhenEveryMonitorOfItSaysSo) {
    WallModel model({}, {});
    model.update(State("A1", 22), kStart);
    model.update(Availability("A1", "pc-1", false), kStart);
    model.update(Availability("A1", "pc-2", true), kStart);
    // One monitor that is online outweighs the other's offline.
    EXPECT_FALSE(model.tiles(kStart).front().offline);
    model.update(Availability("A1", "pc-2", std::nullopt), kStart); // cleared at its end
    EXPECT_TRUE(model.tiles(kStart).front().offline);
    // A monitor of many boards that dies leaves its boards' words online: its own will says
    // offline for all of them.
    model.update(Availability("A1", "pc-3", true), kStart);
    model.update(Availability("B2", "pc-3", true), kStart);
    model.update(State("B2", 22), kStart);
    EXPECT_FALSE(model.tiles(kStart).front().offline);
    // A process update names a monitor and no board, and so bears on every board that monitor has
    // spoken for.
    BoardUpdate process;
    process.kind = BoardUpdate::Kind::Process;
    process.monitor = "pc-3";
    process.online = false;
    model.update(process, kStart);
    // B2 has only pc-3, and A1 has pc-1, which said offline itself, so neither has a monitor left
    // that counts as online.
    for (const Tile& t : model.tiles(kStart)) {
        EXPECT_TRUE(t.offline) << t.board->id;
    }
    process.online = true;
    model.update(process, kStart);
    // The words pc-3 gave for its boards were kept, so its return puts them in force again without
    // being repeated.
    EXPECT_FALSE(model.tiles(kStart).front().offline);
}

TEST(WallModel, FilterMatchesNameOrIdWhateverTheCase) {
    BoardNames names = ParseNames("280AC53E0400009B = Bench 3\n");
    WallModel model(std::move(names), {});
    BoardUpdate named = State("280AC53E0400009B", 22);
    named.sensorId = "28 0A C5 3E 04 00 00 9B";
    model.update(named, kStart);
    model.update(State("28FF000000000001", 22), kStart);
    model.setFilter("bench");
    EXPECT_EQ(Order(model, kStart), std::vector<std::string>{"280AC53E0400009B"});
    model.setFilter("ff00");
    EXPECT_EQ(Order(model, kStart), std::vector<std::string>{"28FF000000000001"});
    // The id holds no spaces, so this can match only through the spaced sensor id; the case is
    // ignored here too.
    model.setFilter("0a c5");
    EXPECT_EQ(Order(model, kStart), std::vector<std::string>{"280AC53E0400009B"});
    model.setFilter("");
    EXPECT_EQ(model.tiles(kStart).size(), 2u);
}

TEST(WallModel, TilesAgeOnTheClockAndGreyOutAfterTheExpiry) {
    WallModel model({}, {});
    model.update(State("A1", 22), kStart);
    BoardUpdate silent = State("A1", 22);
    silent.reading = false; // a refresh without a new reading
    model.update(silent, kStart + 10'000);
    // The refresh at 10 s brought no reading, so the age still counts from the reading at the
    // start: 12.5 s.
    Tile tile = model.tiles(kStart + 12'500).front();
    EXPECT_EQ(tile.age, 12'500);
    EXPECT_FALSE(tile.stale);
    EXPECT_FALSE(tile.problem);
    tile = model.tiles(kStart + 10'000 + kExpireAfter).front();
    EXPECT_TRUE(tile.stale);
    // A stale tile counts as a problem as well, which moves it to the front of the wall.
    EXPECT_TRUE(tile.problem);
    model.update(State("A1", 23), kStart + 50'000);
    tile = model.tiles(kStart + 50'000).front();
    EXPECT_EQ(tile.age, 0);
    EXPECT_FALSE(tile.stale);
}

// A monitor says it is online before its first state: the board has the expiry to send one
// before it is taken for a stale one (and sorted first).
TEST(WallModel, ABoardHeardOfOnlyByItsAvailabilityHasTheExpiryForItsFirstState) {
    WallModel model({}, {});
    model.update(Availability("A1", "pc-1", true), kStart);
    Tile tile = model.tiles(kStart + 1'000).front();
    EXPECT_FALSE(tile.stale);
    EXPECT_FALSE(tile.problem);
    // The bound is inclusive: exactly the expiry after the first word, the board is stale.
    EXPECT_TRUE(model.tiles(kStart + kExpireAfter).front().stale);
}

TEST(WallModel, AKeptStateIsAsOldAsItsReading) {
    WallModel model({}, {});
    BoardUpdate kept = State("A1", 22);
    // The reading is two minutes older than the message that carries it, and the age follows the
    // reading.
    kept.readingTime = kStart - 120'000;
    model.update(kept, kStart);
    EXPECT_EQ(model.tiles(kStart).front().age, 120'000);
}

TEST(WallModel, AClearedStateHidesTheBoardButKeepsItsHistory) {
    WallModel model({}, {});
    model.update(State("A1", 22), kStart);
    BoardUpdate gone;
    gone.id = "A1";
    gone.kind = BoardUpdate::Kind::Gone;
    model.update(Availability("A1", "pc-1", true), kStart);
    model.update(gone, kStart + 1000);
    // A monitor that leaves a board clears its state, then its availability.
    model.update(Availability("A1", "pc-1", std::nullopt), kStart + 1000);
    // The availability withdrawn after the state must not bring the board back. It is out of the
    // tiles and of the count, while board() still finds it with its history.
    EXPECT_TRUE(model.tiles(kStart + 1000).empty());
    EXPECT_EQ(model.boards(), 0u);
    ASSERT_NE(model.board("A1"), nullptr);
    EXPECT_FALSE(model.board("A1")->history.empty());
}

TEST(WallModel, EachBoardKeepsOnlyTheLastHoursOfItsHistory) {
    WallModel model({}, {});
    // Two days of a state a second, on the simulated clock.
    const history::Millis end = kStart + 2 * 86400 * history::kSecond;
    history::Millis now = kStart;
    // Adds 172,800 states one second apart; the temperatures run from 20 to 26 and start over, so
    // neighbouring seconds differ.
    for (; now < end; now += history::kSecond) {
        model.update(State("A1", 20.0 + double(now / history::kSecond % 7)), now);
    }
    const history::History& kept = model.board("A1")->history;
    // The history is trimmed in batches, not at every state, so its first second may lie up to
    // kHistoryTrim before the hours to be kept, but never after their start.
    EXPECT_GE(kept.first(), now - kHistoryKept - kHistoryTrim);
    EXPECT_LE(kept.first(), now - kHistoryKept);
    // The loop leaves `now` one second past the last state added, which is where that state's
    // second ends.
    EXPECT_EQ(kept.last(), now);
    EXPECT_TRUE(kept.at(now - kHistoryKept + history::kSecond)->hasReading());
    // What stays resident is what the hours kept need, not the two days.
    const auto hours = std::size_t((kHistoryKept + kHistoryTrim) / history::kSecond);
    EXPECT_LE(kept.buckets(), hours);
}

// A full wall makes room for a new board by forgetting the one gone longest (cleared, offline,
// or silent for kForgetAfter), never a live one nor one whose window is open; with none gone,
// the new board is left out and said once.
TEST(WallModel, AFullWallForgetsTheBoardGoneLongestAndOtherwiseRefusesTheNewOne) {
    std::vector<std::string> said;
    std::vector<std::string> forgotten;
    WallModel model({}, [&said](const std::string& line) { said.push_back(line); });
    // B1 stands for the board whose window is open. It stays silent for as long as the wall is
    // being filled and must survive all the same.
    model.isShown = [](const std::string& id) { return id == "B1"; };
    model.onForget = [&forgotten](const std::string& id) { forgotten.push_back(id); };
    // Fills the wall to its limit with B0 and up, so each new board from here on needs the place
    // of another.
    for (std::size_t i = 0; i < kMostBoards; ++i) {
        model.update(State("B" + std::to_string(i), 22), kStart);
    }
    // Two hours after the start. B2 is cleared at 10 minutes and B3 last heard at 30, so B2 has
    // been gone longer than B3.
    const history::Millis now = kStart + 2 * kForgetAfter;
    model.update(State("B2", 22), kStart + 600'000);
    BoardUpdate cleared;
    cleared.id = "B2";
    cleared.kind = BoardUpdate::Kind::Gone;
    model.update(cleared, kStart + 600'000);
    model.update(State("B3", 22), kStart + 1'800'000);     // silent for 1.5 hours
    model.update(State("B5", 22), now - kForgetAfter / 2); // stale, not gone
    for (std::size_t i = 6; i < kMostBoards; ++i) {
        model.update(State("B" + std::to_string(i), 22), now);
    }
    // B0 and B4 are heard again, so neither is gone for its silence; B4 then becomes gone by its
    // offline word alone, and as the most recent of the three.
    model.update(State("B0", 22), now);
    model.update(State("B4", 22), now);
    model.update(Availability("B4", "pc-1", false), now);
    // N1, N2 and N3 take the places of B2, B3 and B4. N4 and N5 find no board gone, and only the
    // first refusal is said.
    for (const char* id : {"N1", "N2", "N3", "N4", "N5"}) {
        model.update(State(id, 22), now);
    }
    EXPECT_EQ(forgotten, (std::vector<std::string>{"B2", "B3", "B4"}));
    EXPECT_EQ(model.forgotten(), 3u);
    EXPECT_EQ(model.board("B2"), nullptr);
    EXPECT_NE(model.board("B1"), nullptr); // silent for two hours, but its window is open
    EXPECT_NE(model.board("B5"), nullptr);
    EXPECT_NE(model.board("N3"), nullptr);
    EXPECT_EQ(model.board("N4"), nullptr);
    EXPECT_EQ(model.boards(), kMostBoards);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.front(), "more than 4096 boards publish and none of the wall's is gone; the "
                            "board N4 is not shown");
    // A board gone since is looked for a second after the last look, not at every message.
    model.update(Availability("B5", "pc-1", false), now);
    // The last look was at `now`, so 999 ms later N6 is refused although B5 is offline by then; at
    // 1000 ms the wall looks again and gives it B5's place.
    model.update(State("N6", 22), now + 999);
    EXPECT_EQ(model.board("N6"), nullptr);
    model.update(State("N6", 22), now + 1000);
    EXPECT_NE(model.board("N6"), nullptr);
    EXPECT_EQ(forgotten.back(), "B5");
}

// The state the broker kept is the board's last word: as old as its reading time, stale at once
// without one, and no second of its history; a live message makes the board live.
TEST(WallModel, AKeptStateIsTheBoardsLastWordUntilALiveMessage) {
    WallModel model({}, {});
    BoardUpdate timed = State("A1", 22);
    timed.retained = true;
    timed.readingTime = kStart - 2 * kExpireAfter;
    BoardUpdate untimed = State("A2", 23);
    untimed.retained = true;
    model.update(timed, kStart);
    model.update(untimed, kStart);
    const std::vector<Tile> tiles = model.tiles(kStart);
    // The tiles are read by index below, which needs both to be there.
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].age, 2 * kExpireAfter);
    EXPECT_TRUE(tiles[0].stale);
    EXPECT_EQ(tiles[1].age, std::nullopt);
    EXPECT_TRUE(tiles[1].stale);
    EXPECT_TRUE(model.board("A1")->history.empty());
    // Live: as today, and a kept state heard again at a new connection leaves it live.
    model.update(State("A2", 24), kStart + 1000);
    // A1 gets a kept state with a newer time, then a live one at 2 s. The kept state without a
    // time at 3 s would make a board stale at once if it were not live already.
    timed.readingTime = kStart;
    model.update(timed, kStart + 1000);
    model.update(State("A1", 22), kStart + 2000);
    untimed.id = "A1";
    model.update(untimed, kStart + 3000);
    for (const Tile& tile : model.tiles(kStart + 4000)) {
        EXPECT_FALSE(tile.stale) << tile.board->id;
        // At 4 s, A2 is 3 s old and A1 2 s. A missing age is read as the expiry, which is longer
        // than that, and so fails the test.
        EXPECT_LE(tile.age.value_or(kExpireAfter), 3000) << tile.board->id;
    }
}

TEST(WallModel, KeepsAtMostSoManyMonitorsOfABoardAndSaysSoOnce) {
    std::vector<std::string> said;
    WallModel model({}, [&said](const std::string& line) { said.push_back(line); });
    model.update(State("A1", 22), kStart);
    // Three monitors more than the wall keeps for a board.
    for (std::size_t i = 0; i < kMostMonitors + 3; ++i) {
        model.update(Availability("A1", "pc-" + std::to_string(i), false), kStart);
    }
    ASSERT_EQ(model.board("A1")->monitors.size(), kMostMonitors);
    EXPECT_TRUE(model.tiles(kStart).front().offline);
    // A full list still takes a new word from a monitor already in it, and this one is enough to
    // make the board online.
    model.update(Availability("A1", "pc-0", true), kStart); // one kept says it again
    EXPECT_FALSE(model.tiles(kStart).front().offline);
    // Three monitors were turned away, but only the first of them is told of.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said.front(), "more than 64 monitors say the availability of the board A1; the "
                            "wall keeps the first 64");
}

TEST(BoardNames, ReadsIdsWithOrWithoutSpacesAndSaysWhatItPassesOver) {
    const BoardNames names = ParseNames("# the lab\n"
                                        "28 0a c5 3e 04 00 00 9b = Bench 3\r\n"
                                        "\n"
                                        "28FF000000000001=  冷库 2  \n"
                                        "no name here\n"
                                        "28FF = \n"
                                        "XYZ = Not hexadecimal\n");
    // Ids are stored without spaces and in capitals, however the file writes them, so a lookup
    // needs that form.
    EXPECT_EQ(names.byId.at("280AC53E0400009B"), "Bench 3");
    EXPECT_EQ(names.byId.at("28FF000000000001"), "冷库 2");
    EXPECT_EQ(names.byId.size(), 2u);
    ASSERT_EQ(names.problems.size(), 3u);
    EXPECT_EQ(names.problems.front().rfind("line 5: ", 0), 0u);
}

TEST(BoardNames, AFileLargerThanTheLimitIsRefused) {
    const testing::TempDir dir;
    const auto path = dir.path() / "names.txt";
    // One byte over the limit. The content is a single comment and would give no names in a small
    // file either, so it is the error text that shows the refusal.
    testing::WriteBytes(path, std::string(kMostNamesFile + 1, '#'));
    std::string error;
    EXPECT_TRUE(LoadNames(path, error).byId.empty());
    EXPECT_EQ(error, "larger than 1 MiB, more than a names file");
    testing::WriteBytes(path, "28FF000000000001 = Bench 1\n");
    // Cleared so that the empty error checked below comes from this call and not from the one
    // before.
    error.clear();
    EXPECT_EQ(LoadNames(path, error).byId.size(), 1u);
    EXPECT_EQ(error, "");
}

} // namespace
} // namespace thermavik::wall

namespace thermavik::wall {
namespace {

TEST(WallState, WritesTheTilesInTheirOrderWithTheirAgeInWholeSeconds) {
    WallModel model(ParseNames("28AA000000000001 = Bench 1\n"), {});
    BoardUpdate a;
    a.id = "28AA000000000001";
    a.temperature = 22.5;
    a.reading = true;
    model.update(a, 1'767'000'000'000);
    // A copy of the first board that keeps its reading flag but has no temperature: both the
    // temperature and the age must come out as null.
    BoardUpdate b = a;
    b.id = "28BB000000000002";
    b.temperature.reset(); // no reading yet: no age either
    b.alarm = app::Alarm::High;
    model.update(b, 1'767'000'000'000);
    // The age is cut to whole seconds, not rounded: 2900 ms give 2. The high alarm puts the second
    // board first, and without an entry in the names file its id is its name. The text ends with a
    // newline.
    EXPECT_EQ(WallStateJson(model.tiles(1'767'000'002'900), "", model.boards()),
              R"({"boards":2,"filter":"","tiles":[)"
              R"({"id":"28BB000000000002","name":"28BB000000000002","temperature":null,)"
              R"("alarm":"high","sensor_status":"ok","link":"ok","age":null,"stale":false,)"
              R"("degrading":false,"order":0},)"
              R"({"id":"28AA000000000001","name":"Bench 1","temperature":22.5,"alarm":"none",)"
              R"("sensor_status":"ok","link":"ok","age":2,"stale":false,"degrading":false,)"
              R"("order":1}]})"
              "\n");
}

} // namespace
} // namespace thermavik::wall
