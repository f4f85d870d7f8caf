#pragma once

#include "os/port_diagnosis.h"
#include "serial/serial_port.h"

#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <vector>

namespace thermavik::platform {

// One drain timer for many ports: each tick drains every port that is open and drained, one
// after the other, so a thousand ports wake the process once a drain rather than a thousand
// times.
class SharedDrains {
public:
    SharedDrains();
    SharedDrains(const SharedDrains&) = delete;
    SharedDrains& operator=(const SharedDrains&) = delete;

    // A port's share of the timer.
    class Member : public serial::PortLoop {
    public:
        explicit Member(SharedDrains& drains);
        ~Member() override;
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

        void startDrains(int ms) override;
        void stopDrains() override;
        bool draining() const override { return draining_; }
        void post(std::function<void()> call) override;

    protected:
        std::function<void()> onDrain;

    private:
        friend class SharedDrains;
        SharedDrains& drains_;
        bool draining_ = false;
    };

    // Ports that drain now.
    std::size_t draining() const;
    // Whether the timer runs: only while a port drains, so that a process whose ports are all
    // closed sleeps.
    bool ticking() const { return timer_.isActive(); }

private:
    void tick();

    std::vector<Member*> members_;
    QObject context_; // queued calls die with it
    QTimer timer_;
};

// The serial port of one board among many, on the system's driver, drained by the shared
// timer.
class BoardPort : private SharedDrains::Member, public serial::SerialPort {
public:
    BoardPort(SharedDrains& drains, DeviceFor deviceFor,
              std::vector<std::filesystem::path> lockFolders = os::LockFolders());
};

} // namespace thermavik::platform
