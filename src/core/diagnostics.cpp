#include "core/diagnostics.h"

#include <cstdint>
#include <cstdio>

namespace thermavik::core {

namespace {

// The one place the lines go beside standard error; set only by KeepReports.
ReportSink* keptBy = nullptr;

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& into, unsigned char byte) {
    into += "\\x";
    into += kHexDigits[byte >> 4];
    into += kHexDigits[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `rest`, 0 when it is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t SequenceLength(std::string_view rest) {
    const auto at = [&rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = at(0);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || rest.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xc0) != 0x80) {
            return 0;
        }
    }
    const unsigned char second = at(1);
    const bool bad = (lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
                     (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f);
    return bad ? 0 : length;
}

} // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += text[i++];
            continue;
        }
        const std::size_t length = byte < 0x80 ? 0 : SequenceLength(text.substr(i));
        // C1 controls (U+0080 to U+009F) are read by some terminals as ESC sequences too.
        const bool c1 =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (length == 0 || c1) {
            AppendHex(shown, byte);
            ++i;
            continue;
        }
        shown.append(text.substr(i, length));
        i += length;
    }
    return shown;
}

void Report(std::string_view line) {
    std::string text = "thermavik: ";
    text += Printable(line);
    text += '\n';
    // One write for the whole line, so lines of two sources never interleave mid-line.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
    if (keptBy != nullptr) {
        text.pop_back();
        keptBy->keep(text);
    }
}

KeepReports::KeepReports(ReportSink& sink) : previous_(keptBy) {
    keptBy = &sink;
}

KeepReports::~KeepReports() {
    keptBy = previous_;
}

void FailureReport::failed(const std::string& message) {
    if (message != last_) {
        Report(message);
        last_ = message;
    }
}

void FailureReport::succeeded(std::string_view message) {
    if (!last_.empty()) {
        Report(message);
        last_.clear();
    }
}

} // namespace thermavik::core
