#include "os/log_file.h"

namespace thermavik::os {

// The same on every system: what differs is how a file is opened, renamed and written.
std::string LogFile::append(std::string_view line) {
    std::string error = fd_ < 0 ? open() : std::string();
    const std::size_t length = line.size() + kLineEnd.size();
    if (error.empty() && size_ > 0 && size_ + length > limit_) {
        error = rotate();
    }
    if (!error.empty()) {
        return error;
    }
    std::string text(line);
    text += kLineEnd;
    if (error = writeAll(text); !error.empty()) {
        close();
        return error;
    }
    size_ += text.size();
    return {};
}

} // namespace thermavik::os
