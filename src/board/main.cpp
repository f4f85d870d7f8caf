// thermavik-board: a simulator of the temperature acquisition board. It writes the board's
// frame stream to a pseudo-terminal it creates (printing its path) or to a serial device.

#include "board/board.h"
#include "board/board_stream.h"
#include "board/fleet_run.h"
#include "board/rated_line.h"
#include "board/script_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

using thermavik::board::Board;
using thermavik::board::BoardStream;
using thermavik::board::Options;
using thermavik::board::Piece;
using thermavik::board::RatedLine;
using thermavik::board::Step;

const char kUsage[] = R"(Usage: thermavik-board [options]

Writes the acquisition board's stream of 30-byte frames (marker, fields, checksum) to a new
pseudo-terminal, whose path it prints as "device: PATH", or to the device given with --device.
It runs until it is stopped, unless --frames or a script ends it.

Output:
  --device PATH           write to PATH (a serial port, at 57600 8N1) instead
  --rate BYTES            bytes a second (default 5760, the line rate of 57600 8N1)
  --as-fast-as-possible   no pacing
  --seed N                seed of every random choice (default 1)
  --quiet                 print nothing but the device line

Scenario (options combine):
  --temperature C         steady temperature in degrees Celsius (default 25.5; may be negative)
  --ramp-to C             ramp from --temperature to C ...
  --ramp-seconds S        ... over S seconds of stream (default 60)
  --wave MIN:MAX          a slow sine wave between MIN and MAX ...
  --wave-period S         ... of period S seconds (default 40)
  --noise N               each frame's temperature moves by a random -N to N sixteenths
  --model N               model code (default 1; 0 is "unknown", others are not known)
  --sensor-error          the sensor reports an error (status 0xFF)
  --sensor-id HEX         the sensor's ID as 16 hex digits (default 280AC53E0400009B)
  --bad-checksum-rate P   share of frames sent with a wrong checksum (0 to 1)
  --drop-rate P           share of frames that lose one byte, breaking the alignment
  --garbage-every N       a burst of bytes without the marker before every Nth frame ...
  --garbage-bytes B       ... of B bytes (default 60)
  --silence-after S       go silent after S seconds of stream ...
  --silence-for S         ... for S seconds (default 10)
  --frames N              send N frames, then exit
  --script FILE           the steps of FILE instead of the scenario options

Many boards (pseudo-terminals only, each listed on stdout as "NAME PATH SENSOR-ID"):
  --boards N              N boards in one process, each on its own pseudo-terminal with its
                          own sensor ID (from --seed) and seed; a wave's phase differs per
                          board. With --script FILE every board runs FILE; with --script DIR
                          board k runs the k-th file of DIR ending in ".script" (by name,
                          again from the first when there are fewer files than boards)
  --links DIR             link DIR/board-001 ... to the boards' pseudo-terminals

Script lines (one step a line, "#" starts a comment):
  frames N C [to C2]      N frames at C degrees (a ramp to C2)
  bad N C                 N frames at C degrees with wrong checksums
  silence MS              send nothing for MS milliseconds
  ... until FILE          (after frames, bad or silence) the step ends early once FILE
                          exists; a relative FILE lies in the script's folder
  garbage B               B bytes without the marker
  drop B                  leave out the next B bytes of the stream
  sensor error|ok         the sensor status of the frames that follow
  model N                 the model code of the frames that follow
  close                   close the device and exit
)";

volatile std::sig_atomic_t stopping = 0;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "thermavik-board: %s\n", message.c_str());
    std::exit(2);
}

double Number(const char* text, const char* option) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0') {
        Fail(std::string(option) + " takes a number");
    }
    return v;
}

std::array<std::uint8_t, 8> SensorId(const std::string& hex) {
    std::array<std::uint8_t, 8> id{};
    if (hex.size() != 2 * id.size() ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        Fail("--sensor-id takes 16 hex digits");
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        id[i] = std::uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return id;
}

// More boards than pseudo-terminals a system is likely to allow is a typing error.
constexpr int kMostBoards = 100000;

void CheckFleet(const Options& o);

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Fail(arg + " takes a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--device") {
            o.device = value();
        } else if (arg == "--rate") {
            o.rate = Number(value(), "--rate");
            if (o.rate <= 0) {
                Fail("--rate must be above 0");
            }
        } else if (arg == "--as-fast-as-possible") {
            o.asFastAsPossible = true;
        } else if (arg == "--seed") {
            o.seed = std::uint64_t(Number(value(), "--seed"));
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--temperature") {
            o.temperature = Number(value(), "--temperature");
        } else if (arg == "--ramp-to") {
            o.rampTo = Number(value(), "--ramp-to");
        } else if (arg == "--ramp-seconds") {
            o.rampSeconds = Number(value(), "--ramp-seconds");
        } else if (arg == "--wave") {
            const std::string range = value();
            const auto colon = range.find(':');
            if (colon == std::string::npos) {
                Fail("--wave takes MIN:MAX");
            }
            o.waveMin = Number(range.substr(0, colon).c_str(), "--wave");
            o.waveMax = Number(range.substr(colon + 1).c_str(), "--wave");
        } else if (arg == "--wave-period") {
            o.wavePeriod = Number(value(), "--wave-period");
        } else if (arg == "--noise") {
            const double n = Number(value(), "--noise");
            if (n < 0 || n > 4096 || n != double(int(n))) {
                Fail("--noise takes a whole number of sixteenths from 0 to 4096");
            }
            o.noise = int(n);
        } else if (arg == "--model") {
            o.model = int(Number(value(), "--model"));
        } else if (arg == "--sensor-error") {
            o.sensorError = true;
        } else if (arg == "--bad-checksum-rate") {
            o.badChecksumRate = Number(value(), "--bad-checksum-rate");
        } else if (arg == "--drop-rate") {
            o.dropRate = Number(value(), "--drop-rate");
        } else if (arg == "--garbage-every") {
            o.garbageEvery = long(Number(value(), "--garbage-every"));
            if (o.garbageBytes == 0) {
                o.garbageBytes = 60;
            }
        } else if (arg == "--garbage-bytes") {
            o.garbageBytes = long(Number(value(), "--garbage-bytes"));
        } else if (arg == "--silence-after") {
            o.silenceAfter = Number(value(), "--silence-after");
            if (o.silenceFor == 0) {
                o.silenceFor = 10;
            }
        } else if (arg == "--silence-for") {
            o.silenceFor = Number(value(), "--silence-for");
        } else if (arg == "--frames") {
            o.frames = long(Number(value(), "--frames"));
        } else if (arg == "--sensor-id") {
            o.sensorId = SensorId(value());
        } else if (arg == "--script") {
            o.script = value();
        } else if (arg == "--boards") {
            const double n = Number(value(), "--boards");
            if (n < 1 || n > kMostBoards || n != double(int(n))) {
                Fail("--boards takes a whole number from 1 to " + std::to_string(kMostBoards));
            }
            o.boards = int(n);
        } else if (arg == "--links") {
            o.links = value();
        } else {
            Fail("unknown option " + arg + " (see --help)");
        }
    }
    CheckFleet(o);
    return o;
}

// The stream of one board on one line, at its rate there.
int Run(const Options& o, Board& board, RatedLine& line) {
    std::vector<Step> steps;
    if (!o.script.empty()) {
        std::string error;
        steps = thermavik::board::ReadScript(o.script, error);
        if (!error.empty()) {
            Fail(error);
        }
    }
    BoardStream stream(board, o, std::move(steps), !o.script.empty());
    while (!stopping) {
        const Piece piece = stream.next(thermavik::board::UntilReached);
        switch (piece.kind) {
        case Piece::Kind::Bytes:
            line.send(piece.bytes);
            break;
        case Piece::Kind::Silence:
            line.wait(piece.seconds);
            break;
        case Piece::Kind::Drop:
            line.drop(piece.count);
            break;
        case Piece::Kind::End:
            line.finish();
            return 0;
        }
    }
    return 0;
}

// What only one board or only a fleet can do.
void CheckFleet(const Options& o) {
    if (o.boards == 0) {
        if (!o.links.empty()) {
            Fail("--links needs --boards");
        }
        return;
    }
    if (!o.device.empty() || o.asFastAsPossible || o.sensorId) {
        Fail("--boards makes pseudo-terminals paced at the rate, each with its own sensor ID: "
             "not with --device, --as-fast-as-possible or --sensor-id");
    }
}

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    std::signal(SIGINT, [](int) { stopping = 1; });
    std::signal(SIGTERM, [](int) { stopping = 1; });
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif

    if (options.boards > 0) {
        return thermavik::board::RunFleet(options, stopping);
    }
    Board board(options);
    RatedLine line(options, stopping);
    std::printf("device: %s\n", line.device().c_str());
    std::fflush(stdout);
    return Run(options, board, line);
}
