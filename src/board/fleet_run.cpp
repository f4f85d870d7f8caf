#include "board/fleet_run.h"

#include "board/fleet.h"
#include "board/fleet_lines.h"
#include "board/script_file.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

namespace thermavik::board {

namespace {
// One pass over every board this often: each gets the bytes its stream has due by then.
constexpr auto kPassInterval = std::chrono::milliseconds(50);
// The longest wait, from a board's end, for its reader to take the last bytes. The lines wait
// side by side, so the fleet's end waits this long at most in all.
constexpr auto kLastBytesBound = std::chrono::milliseconds(1000);

using Clock = std::chrono::steady_clock;

int Refuse(const std::string& message) {
    std::fprintf(stderr, "thermavik-board: %s\n", message.c_str());
    return 2;
}

std::string HexId(const std::array<std::uint8_t, 8>& id) {
    std::string text;
    char pair[3];
    for (const std::uint8_t b : id) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

void Announce(const Fleet& fleet, const FleetLines& lines, const std::vector<std::string>& names) {
    for (int i = 0; i < fleet.size(); ++i) {
        std::printf("%s %s %s\n", names[std::size_t(i)].c_str(), lines.path(i).c_str(),
                    HexId(*fleet.options(i).sensorId).c_str());
    }
    std::fflush(stdout);
}

// Closes the line of each board whose stream has ended once its reader has taken the last
// bytes, or kLastBytesBound after the end; whether every line is closed.
bool CloseEnded(const Fleet& fleet, FleetLines& lines,
                std::vector<std::optional<Clock::time_point>>& endedAt, Clock::time_point now) {
    bool allClosed = true;
    for (int i = 0; i < fleet.size(); ++i) {
        auto& ended = endedAt[std::size_t(i)];
        if (fleet.ended(i) && lines.isOpen(i)) {
            ended = ended.value_or(now);
            if (lines.taken(i) || now - *ended >= kLastBytesBound) {
                lines.close(i);
            }
        }
        allClosed = allClosed && !lines.isOpen(i);
    }
    return allClosed;
}

// Passes until stopped or every stream has ended and its line closed; a pass that comes late
// catches up.
void Stream(Fleet& fleet, FleetLines& lines, const volatile std::sig_atomic_t& stop) {
    const auto start = Clock::now();
    std::vector<std::optional<Clock::time_point>> endedAt(std::size_t(fleet.size()));
    for (long pass = 1; !stop; ++pass) {
        std::this_thread::sleep_until(start + pass * kPassInterval);
        if (CloseEnded(fleet, lines, endedAt, Clock::now()) && fleet.allEnded()) {
            break;
        }
        const std::chrono::duration<double> now = Clock::now() - start;
        lines.look();
        fleet.pass(now.count(), UntilReached);
        for (int i = 0; i < fleet.size(); ++i) {
            lines.send(i, fleet.due(i));
        }
    }
}
} // namespace

std::vector<std::vector<Step>> FleetScripts(const std::string& script, std::string& error) {
    if (script.empty()) {
        return {};
    }
    std::error_code ec;
    std::optional<ScriptFolder> folder;
    if (std::filesystem::is_directory(script, ec)) {
        folder.emplace(script);
    }
    const std::vector<std::string> files =
        folder ? folder->scripts(error) : std::vector<std::string>{script};
    std::vector<std::vector<Step>> scripts;
    for (const std::string& file : files) {
        scripts.push_back(ReadScript(file, error, folder ? &*folder : nullptr));
        if (!error.empty()) {
            return {};
        }
    }
    return scripts;
}

int RunFleet(const Options& options, const volatile std::sig_atomic_t& stop) {
    std::string error;
    const auto scripts = FleetScripts(options.script, error);
    if (!error.empty()) {
        return Refuse(error);
    }
    Fleet fleet(options, options.boards, scripts);
    FleetLines lines(options.boards, error);
    if (!error.empty()) {
        return Refuse(error);
    }
    std::vector<std::string> names;
    for (int number = 1; number <= options.boards; ++number) {
        names.push_back(BoardName(number, options.boards));
    }
    if (!options.links.empty()) {
        error = lines.link(options.links, names);
        if (!error.empty()) {
            return Refuse(error);
        }
    }
    Announce(fleet, lines, names);
    Stream(fleet, lines, stop);
    return 0;
}

} // namespace thermavik::board
