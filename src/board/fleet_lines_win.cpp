/*
 * Fills in for the lines on a system without pseudo-terminals: the constructor always sets
 * `failure`, and RunFleet then stops before it uses a line.
 */
#include "board/fleet_lines.h"

namespace thermavik::board {

FleetLines::FleetLines(int, std::string& failure) {
    failure = "this system has no pseudo-terminals: --boards is for Linux";
}

FleetLines::~FleetLines() = default;

void FleetLines::look() {}

void FleetLines::send(int, const std::vector<std::uint8_t>&) {}

bool FleetLines::taken(int) {
    // Nothing is queued here, so there is nothing to wait for.
    return true;
}

void FleetLines::close(int) {}

std::string FleetLines::link(const std::string&, const std::vector<std::string>&) {
    return "this system has no pseudo-terminals to link";
}

void FleetLines::unlink() {}

} // namespace thermavik::board
