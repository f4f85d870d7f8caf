#include "serial/memory_comm_port.h"

#include <algorithm>

namespace thermavik::serial {

void MemoryCommPort::setCommPort(int number) {
    log.push_back("CommPort=" + std::to_string(number));
    if (open_) {
        throw CommError("port is open");
    }
    if (number < 1 || number > 255) {
        throw CommError("cannot open COM" + std::to_string(number) + ": no such port");
    }
    commPort_ = number;
}

void MemoryCommPort::setSettings(const std::string& settings) {
    log.push_back("Settings=" + settings);
    ParseLineSettings(settings);
    settings_ = settings;
}

void MemoryCommPort::setRThreshold(int bytes) {
    log.push_back("RThreshold=" + std::to_string(bytes));
    rThreshold_ = bytes;
}

void MemoryCommPort::setInputLen(int bytes) {
    log.push_back("InputLen=" + std::to_string(bytes));
    inputLen_ = bytes;
}

void MemoryCommPort::setPortOpen(bool open) {
    log.push_back(std::string("PortOpen=") + (open ? "true" : "false"));
    if (open && !open_ && refusedPorts.count(commPort_) != 0) {
        throw CommError("cannot open COM" + std::to_string(commPort_) + " (" + deviceName() +
                        "): no such device");
    }
    open_ = open;
    if (!open) {
        buffer_.clear();
        readAhead_.clear();
    }
}

void MemoryCommPort::setInBufferCount(int count) {
    log.push_back("InBufferCount=" + std::to_string(count));
    if (open_ && count == 0) {
        if (handingOver_) {
            readAhead_.dropBrokenWrite();
        } else {
            readAhead_.clear();
            buffer_.clear();
        }
        ++flushes;
    }
}

void MemoryCommPort::takeInput(std::vector<std::uint8_t>& into) {
    if (paced_) {
        readAhead_.takeInput(into, inputLen_);
        return;
    }
    std::size_t n = buffer_.size();
    if (inputLen_ > 0) {
        n = std::min(n, std::size_t(inputLen_));
    }
    into.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
}

std::string MemoryCommPort::deviceName() const {
    return "memory:COM" + std::to_string(commPort_);
}

void MemoryCommPort::feed(const std::vector<std::uint8_t>& bytes) {
    if (!open_) {
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (!paced_) {
        deliver();
    }
}

void MemoryCommPort::drain() {
    if (!open_ || !paced_) {
        return;
    }
    const std::vector<std::uint8_t> read(buffer_.begin(), buffer_.end());
    buffer_.clear();
    readAhead_.append(read.data(), read.size());
    handingOver_ = true;
    HandOver(
        readAhead_, std::size_t(std::max(rThreshold_, 0)),
        LineMilliseconds(ParseLineSettings(settings_), rThreshold_),
        [this] {
            event_ = kCommEventReceive;
            if (OnComm) {
                OnComm();
            }
            return open_;
        },
        betweenChunks);
    handingOver_ = false;
}

void MemoryCommPort::deliver() {
    while (open_ && rThreshold_ > 0 && buffer_.size() >= std::size_t(rThreshold_)) {
        const std::size_t before = buffer_.size();
        event_ = kCommEventReceive;
        if (OnComm) {
            OnComm();
        }
        if (buffer_.size() >= before) {
            break; // the handler took nothing; the real port would wait for more bytes
        }
    }
}

void MemoryCommPort::raiseEvent(int code) {
    event_ = code;
    if (OnComm) {
        OnComm();
    }
}

void MemoryCommPort::vanish() {
    open_ = false;
    buffer_.clear();
    readAhead_.clear();
    if (OnDeviceGone) {
        OnDeviceGone();
    }
}

} // namespace thermavik::serial
