#include "core/comm_port.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace thermavik::core {

namespace {
int ParseInt(const std::string& field) {
    int value = 0;
    const char* end = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc{} || ptr != end) {
        throw CommError("invalid port settings");
    }
    return value;
}
} // namespace

LineSettings ParseLineSettings(const std::string& text) {
    std::vector<std::string> fields;
    std::stringstream in(text);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    if (fields.size() != 4 || fields[1].size() != 1) {
        throw CommError("invalid port settings");
    }
    LineSettings s;
    s.baud = ParseInt(fields[0]);
    s.parity = char(std::toupper(static_cast<unsigned char>(fields[1][0])));
    s.dataBits = ParseInt(fields[2]);
    s.stopBits = ParseInt(fields[3]);
    const bool parityKnown = std::string("NEOMS").find(s.parity) != std::string::npos;
    if (s.baud <= 0 || !parityKnown || s.dataBits < 5 || s.dataBits > 8 ||
        (s.stopBits != 1 && s.stopBits != 2)) {
        throw CommError("invalid port settings");
    }
    return s;
}

int LineMilliseconds(const LineSettings& line, int bytes) {
    if (line.baud <= 0) {
        return 0;
    }
    const long bits = 1L + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    return int(bits * bytes * 1000 / line.baud);
}

Arrival ArrivalOf(const Arrival& read, std::chrono::steady_clock::time_point since,
                  std::size_t after, const LineSettings& line) {
    if (line.baud <= 0) {
        return read;
    }
    const double bits = 1.0 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
    const auto back = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(after) * bits / line.baud));
    const auto steady = std::clamp(read.steady - back, std::min(since, read.steady), read.steady);
    return {read.wall - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            read.steady - steady),
            steady};
}

} // namespace thermavik::core
