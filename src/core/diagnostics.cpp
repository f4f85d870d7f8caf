#include "core/diagnostics.h"

#include <cstdio>

namespace thermavik::core {

void Report(std::string_view line) {
    std::string text = "thermavik: ";
    text += line;
    text += '\n';
    // One write for the whole line, so lines of two sources never interleave mid-line.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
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
