#include "serial/read_ahead.h"

#include <algorithm>

namespace thermavik::serial {

void ReadAhead::append(const std::uint8_t* bytes, std::size_t count) {
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

std::size_t ReadAhead::take(std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, size());
    std::copy_n(bytes_.begin() + std::ptrdiff_t(head_), n, into);
    head_ += n;
    if (head_ == bytes_.size()) {
        clear();
    }
    return n;
}

void ReadAhead::takeInput(std::vector<std::uint8_t>& into, int inputLen) {
    into.resize(inputLen > 0 ? std::min(std::size_t(inputLen), size()) : size());
    take(into.data(), into.size());
}

void ReadAhead::dropBrokenWrite() {
    if (!writeStart_.empty()) {
        const auto from = bytes_.begin() + std::ptrdiff_t(head_);
        const auto start = std::search(from, bytes_.end(), writeStart_.begin(), writeStart_.end());
        if (start != bytes_.end()) {
            head_ = std::size_t(start - bytes_.begin());
            return;
        }
    }
    clear();
}

void ReadAhead::clear() {
    bytes_.clear();
    head_ = 0;
}

void HandOver(const ReadAhead& input, std::size_t chunk, int chunkMs,
              const std::function<bool()>& raise, const std::function<void(int)>& between) {
    if (chunk == 0) {
        return;
    }
    while (input.size() >= chunk) {
        const std::size_t before = input.size();
        if (!raise() || input.size() >= before) {
            return;
        }
        if (between) {
            between(chunkMs);
        }
    }
}

} // namespace thermavik::serial
