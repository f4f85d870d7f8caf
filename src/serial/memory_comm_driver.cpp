#include "serial/memory_comm_driver.h"

#include <algorithm>

namespace thermavik::serial {

void MemoryCommDriver::open(const std::string& device, const std::string& portText) {
    if (refuses_ && refuses_(device)) {
        throw core::CommError("cannot open " + portText + ": no such device");
    }
    open_ = true;
}

void MemoryCommDriver::close() {
    open_ = false;
    clearInput();
}

void MemoryCommDriver::clearInput() {
    buffer_.clear();
    held_.clear();
}

void MemoryCommDriver::pull() {
    buffer_.insert(buffer_.end(), held_.begin(), held_.end());
    held_.clear();
}

std::size_t MemoryCommDriver::read(std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, buffer_.size());
    std::copy_n(buffer_.begin(), n, into);
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    return n;
}

void MemoryCommDriver::feed(const std::vector<std::uint8_t>& bytes) {
    if (!open_) {
        return;
    }
    queue(bytes);
    if (!drained_ && listener_.readyRead) {
        listener_.readyRead();
    }
}

void MemoryCommDriver::queue(const std::vector<std::uint8_t>& bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    received_ += bytes.size();
}

void MemoryCommDriver::hold(const std::vector<std::uint8_t>& bytes) {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    received_ += bytes.size();
}

void MemoryCommDriver::vanish() {
    close();
    if (listener_.wentAway) {
        listener_.wentAway();
    }
}

} // namespace thermavik::serial
