#pragma once

#include "wall/board_source.h"
#include "wall/json_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace thermavik::wall {

// The most bytes of a message the wall looks at; a state is a few hundred.
inline constexpr std::size_t kMostPayload = 16 * 1024;
// The longest board word in a topic; a sensor ID is 16 and a port name a few more.
inline constexpr std::size_t kMostBoardWord = 64;

// The boards that publish under one topic prefix, read from the messages of a subscription
// to PREFIX/+/state, PREFIX/+/availability/+ and PREFIX/monitor/+/availability (the
// transport hands each message in). A
// message that is not one of these, or not understood, is passed over, and each kind of
// problem is said once.
class BrokerSource : public BoardSource {
public:
    explicit BrokerSource(std::string prefix);

    // The subscriptions the transport makes.
    std::vector<std::string> topics() const;
    // A message; `tooLarge` when the transport kept its payload back for its size, `retained`
    // when the broker kept it from before the subscription.
    void message(std::string_view topic, std::string_view payload, bool tooLarge = false,
                 bool retained = false);

private:
    // Says `what` unless a problem of this kind was said already.
    void problem(const std::string& kind, const std::string& what);
    // The monitor's word of an availability into `update`; false when it is not one.
    bool availabilityOf(std::string_view payload, BoardUpdate& update);
    bool stateOf(std::string_view payload, BoardUpdate& update);

    std::string prefix_;
    std::vector<std::string> said_;
};

// The board word of a topic of this prefix ("PREFIX/ID/state"): empty when it is none.
std::string_view BoardWord(std::string_view topic, std::string_view prefix, std::string_view& rest);

} // namespace thermavik::wall
