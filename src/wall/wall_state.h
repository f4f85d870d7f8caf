#pragma once

#include "wall/wall_model.h"

#include <string>
#include <vector>

namespace thermavik::wall {

// The wall as JSON, for scripts and tests: the tiles in the order shown, each with its name,
// ID, temperature (null without one), alarm, link, the age of its reading in whole seconds (null
// without one), whether it is stale or degrading, and its place.
std::string WallStateJson(const std::vector<Tile>& tiles, const std::string& filter,
                          std::size_t boards);

} // namespace thermavik::wall
