// make-history-record FILE [DAYS]: writes a simulated record of DAYS days (7 unless given) at a
// row a second, as --record would have kept it, for the history window, --plot and their tests.

#include "simulated_record.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: make-history-record FILE [DAYS]\n", stderr);
        return 2;
    }
    thermavik::tools::SimulatedRecord record;
    if (argc == 3) {
        const std::string_view text = argv[2];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), record.days);
        if (ec != std::errc{} || end != text.data() + text.size() || record.days < 1) {
            std::fprintf(stderr, "make-history-record: DAYS takes a whole number above 0\n");
            return 2;
        }
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "make-history-record: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const long rows = record.write(out);
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "make-history-record: %s: cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("%s: %ld rows over %d days\n", argv[1], rows, record.days);
    return 0;
}
