#include "platform/port/shared_drains.h"

#include "platform/port/comm_driver.h"

#include <QMetaObject>
#include <algorithm>

namespace thermavik::platform {

SharedDrains::SharedDrains() {
    timer_.setTimerType(Qt::CoarseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { tick(); });
}

// By index: a drain may open or close a port (its board's handlers run inside it), and a
// port that joins during a tick waits for the next.
void SharedDrains::tick() {
    const std::size_t count = members_.size();
    for (std::size_t i = 0; i < count && i < members_.size(); ++i) {
        Member* m = members_[i];
        if (m->draining_ && m->onDrain) {
            m->onDrain();
        }
    }
}

std::size_t SharedDrains::draining() const {
    return std::size_t(std::count_if(members_.begin(), members_.end(),
                                     [](const Member* m) { return m->draining_; }));
}

SharedDrains::Member::Member(SharedDrains& drains) : drains_(drains) {
    drains_.members_.push_back(this);
}

SharedDrains::Member::~Member() {
    std::erase(drains_.members_, this);
    if (drains_.draining() == 0) {
        drains_.timer_.stop();
    }
}

// Every port of the process drains at the one interval it is given.
void SharedDrains::Member::startDrains(int ms) {
    draining_ = true;
    if (!drains_.timer_.isActive() || drains_.timer_.interval() != ms) {
        drains_.timer_.start(ms);
    }
}

void SharedDrains::Member::stopDrains() {
    draining_ = false;
    if (drains_.draining() == 0) {
        drains_.timer_.stop();
    }
}

void SharedDrains::Member::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&drains_.context_, std::move(call), Qt::QueuedConnection);
}

BoardPort::BoardPort(SharedDrains& drains, DeviceFor deviceFor,
                     std::vector<std::filesystem::path> lockFolders)
    : Member(drains), SerialPort(std::move(deviceFor), MakeCommDriver, *this) {
    driver().setLockFolders(std::move(lockFolders));
    onDrain = [this] { drain(); };
}

} // namespace thermavik::platform
