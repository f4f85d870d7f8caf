// The wall's reading of a broker's messages over arbitrary bytes: the first byte is the
// topic's length, the rest after the topic the payload. Nothing crashes, every state taken is
// one of the words the monitors publish, and the tiles can always be drawn up.

#include "wall/broker_source.h"
#include "wall/wall_model.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace thermavik;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)wall::ReadJson(bytes);
    if (size == 0) {
        return 0;
    }
    const std::size_t topicLength = std::min<std::size_t>(data[0], size - 1);
    const std::string topic = "lab/" + std::string(bytes.substr(1, topicLength));
    const std::string_view payload = bytes.substr(1 + topicLength);
    wall::WallModel model({}, {});
    wall::BrokerSource source("lab");
    source.onUpdate = [&model](const wall::BoardUpdate& u) {
        if (u.id.empty() || u.id.size() > wall::kMostBoardWord ||
            (u.temperature && !(*u.temperature >= -100 && *u.temperature <= 200))) {
            std::abort();
        }
        model.update(u, 1'767'000'000'000);
    };
    source.onProblem = [](const std::string&) {};
    source.message(topic, payload);
    for (const wall::Tile& tile : model.tiles(1'767'000'001'000)) {
        (void)wall::LinkText(tile);
    }
    return 0;
}
