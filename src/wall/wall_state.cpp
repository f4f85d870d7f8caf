/*
 * Turns a list of tiles into one JSON text, taking the order, the filter and the counts as the
 * caller hands them over, and sorting or checking nothing itself.
 */
#include "wall/wall_state.h"

#include "app/json_writer.h"

namespace thermavik::wall {

namespace {

// Reads the ID through `tile.board`, so the tiles must be written before a model update can forget
// their boards.
void WriteTile(app::JsonWriter& json, const Tile& tile, std::size_t order) {
    json.open('{');
    json.key("id");
    json.string(tile.board->id);
    json.key("name");
    json.string(tile.name);
    json.key("temperature");
    tile.temperature ? json.number(*tile.temperature, 6) : json.null();
    json.key("alarm");
    json.string(app::AlarmName(tile.alarm));
    // A tile made by the model has no temperature on "error"; null beside "ok" means no value has
    // come.
    json.key("sensor_status");
    json.string(tile.sensorError ? "error" : "ok");
    json.key("link");
    // Offline hides the link's own state here.
    json.string(LinkText(tile));
    json.key("age");
    // Whole seconds, as the tile shows them: the file changes once a second, not every frame.
    tile.age ? json.integer((long long)(*tile.age / history::kSecond)) : json.null();
    json.key("stale");
    json.boolean(tile.stale);
    json.key("degrading");
    json.boolean(tile.degrading);
    json.key("order");
    // Counts from 0 among the tiles passed, so a filter renumbers them.
    json.integer((long long)order);
    json.close('}');
}

} // namespace

std::string WallStateJson(const std::vector<Tile>& tiles, const std::string& filter,
                          std::size_t boards) {
    std::string out;
    app::JsonWriter json(out);
    json.open('{');
    json.key("boards");
    json.integer((long long)boards);
    json.key("filter");
    json.string(filter);
    json.key("tiles");
    json.open('[');
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        WriteTile(json, tiles[i], i);
    }
    json.close(']');
    json.close('}');
    out += '\n';
    return out;
}

} // namespace thermavik::wall
