#include "program/board_monitor.h"

#include "core/diagnostics.h"
#include "os/port_device.h"
#include "outputs/sample.h"
#include "platform/port/drained_reception.h"

namespace thermavik::program {

namespace {

// The device of the board's port: the one of its COM number, looked up again at every open,
// or the path it was given.
serial::SerialPort::DeviceFor DeviceOf(serial::PortMap& map, const serial::BoardPort& port) {
    if (port.number == 0) {
        return [device = port.device](int) { return std::optional<std::string>(device); };
    }
    return [&map](int number) -> std::optional<std::string> {
        if (const auto device = map.deviceFor(number)) {
            return device->device;
        }
        return std::nullopt;
    };
}

// A port given by its path opens as COM1 inside its monitor, the one number every port has;
// its outputs name it by its path.
constexpr std::uint8_t kPathPortNumber = 1;

std::unique_ptr<outputs::Publisher> MakePublisher(const BoardSetup& setup,
                                                  app::MonitorApp& monitor) {
    if (setup.broker == nullptr || !setup.options.broker) {
        return nullptr;
    }
    outputs::PublisherLimits limits;
    limits.alarmHysteresis = setup.options.hysteresis;
    limits.saysConnection = false; // the shared connection says it
    std::optional<outputs::Discovery> discovery = setup.options.discovery;
    if (discovery) {
        discovery->processAvailability =
            outputs::ProcessAvailabilityTopic(setup.options.broker->prefix, setup.monitorId);
    }
    outputs::SharedSession& broker = *setup.broker;
    const std::string port = monitor.monitor.portName;
    auto publisher = std::make_unique<outputs::Publisher>(
        *setup.options.broker, Version(), setup.monitorId,
        [&broker, port](const std::string& board) { return broker.open(port, board); },
        app::ArrivalClocks(monitor.monitor.MSComm1), limits, std::move(discovery));
    // One port at a time writes a board's topics: the one that reads the board now.
    publisher->onReading = [&broker, port](const std::string& board, bool reads) {
        broker.reading(port, board, reads);
    };
    return publisher;
}

} // namespace

BoardMonitor::BoardMonitor(const BoardSetup& setup, serial::BoardPort port)
    : port_(std::move(port)), window_(setup.options.maker),
      serialPort_(setup.drains, DeviceOf(setup.portMap, port_)),
      monitor_(window_, serialPort_, setup.desktop, setup.settingsFile), timers_(window_),
      reconnect_(monitor_.monitor, os::DevicePresent,
                 [](const std::string& line) { core::Report(line); }),
      reconnecting_(setup.reconnect), files_(setup.options, monitor_, setup.names) {
    core::Monitor& m = monitor_.monitor;
    // A COM port that --boards all found by its name is that COM port in its monitor too.
    const int number =
        port_.number > 0 ? port_.number : serial::ComNumberOf(port_.device, os::kHighestComPort);
    m.portForThisRun = number > 0 ? std::uint8_t(number) : kPathPortNumber;
    m.portName = serial::PortFileName(port_);
    m.limits = setup.options.limits;
    m.chartShown = !setup.options.stateFile.empty(); // no window: only the state file shows it
    platform::DrainReception(serialPort_, timers_, window_, DrainEveryMs(setup.options));
    if (reconnecting_) {
        reconnect_.attach();
    }
    monitor_.afterEvent = [this] { timers_.sync(); };
    monitor_.observe(files_);
    if (setup.wall != nullptr) {
        monitor_.observe(setup.wall->follow(app::ArrivalClocks(monitor_.monitor.MSComm1)));
    }
    publisher_ = MakePublisher(setup, monitor_);
    if (publisher_) {
        monitor_.observe(*publisher_);
    }
}

void BoardMonitor::start() {
    monitor_.load();
    if (reconnecting_) {
        reconnect_.startupEnded();
    }
}

void BoardMonitor::finish() {
    files_.finish();
    if (publisher_) {
        publisher_->finish();
    }
}

} // namespace thermavik::program
