// The serial port's driver on Linux: the terminal device's own descriptor, raw termios and a
// read notifier, woken once a chunk through the terminal driver's VMIN, with the device's
// hang-up told apart. The device is had alone through its own locks (TIOCEXCL and flock); the
// lock file is written for the programs that look for one, and a stale one is said and
// ignored.

#include "platform/port/comm_driver.h"

#include "os/port_device.h"
#include "os/port_diagnosis.h"
#include "os/serial_line.h"

#include "core/diagnostics.h"
#include "os/port_lock.h"

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace thermavik::platform {

namespace {

constexpr std::size_t kReadStep = 4096; // what one read takes from the device at most

// How a failed open reads, as the serial library told it before: errno to a fault.
os::OpenFault FaultOf(int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case EAGAIN:
    case EIO:
    case EBADF: // a node with no hardware behind it
        return os::OpenFault::NotFound;
    case EACCES:
    case EBUSY:
        return os::OpenFault::Refused;
    default:
        return os::OpenFault::Other;
    }
}

class TerminalDriver : public CommDriver {
public:
    explicit TerminalDriver(Listener listener) : listener_(std::move(listener)) {}
    ~TerminalDriver() override { close(); }

    void open(const std::string& device, const std::string& portText) override;
    void setLockFolders(std::vector<std::filesystem::path> folders) override {
        lockFolders_ = std::move(folders);
    }
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool applyLineSettings(const core::LineSettings& line) override;
    std::int64_t bytesAvailable() const override { return std::int64_t(buffer_.size()); }
    std::size_t read(std::uint8_t* into, std::size_t count) override;
    std::uint64_t received() const override { return received_; }
    void clearInput() override;
    void wakeAt(int threshold) override;
    bool setDrained(bool drained) override;
    void pull() override;

private:
    std::vector<os::LockJudgement> judgeLockFiles(const std::string& portText);
    void sayStale(const std::vector<os::LockJudgement>& judged, const std::string& portText);
    int openDevice(const std::string& portText, termios& tio);
    void onReadable();
    enum class Read { Bytes, Nothing, Failed };
    Read readDevice();
    void suspectDevice();
    void checkDevice();
    void setVmin(int wanted);

    Listener listener_;
    int fd_ = -1;
    std::string node_; // the device itself, links resolved
    std::vector<std::filesystem::path> lockFolders_;
    os::PortLockFile lockFile_;
    std::set<std::string> staleSaid_; // each stale lock file is said once
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::uint8_t> buffer_; // read from the device, not yet taken
    int threshold_ = 0;
    std::uint64_t received_ = 0;
    bool drained_ = false;
    bool checkQueued_ = false;
    unsigned openings_ = 0;
    int vmin_ = -1;      // what the driver was last told to wait for
    termios original_{}; // the device's settings before it was opened
};

[[noreturn]] void Refuse(const std::string& node, os::OpenFault fault, const std::string& text,
                         const std::string& portText,
                         const std::vector<std::filesystem::path>& lockFolders) {
    throw core::CommError("cannot open " + portText + ": " +
                          os::OpenFailureReason(node, fault, text, lockFolders));
}

// A live process with the device open keeps it, whatever its lock file's folder.
std::vector<os::LockJudgement> TerminalDriver::judgeLockFiles(const std::string& portText) {
    std::vector<os::LockJudgement> judged = os::JudgeLockFiles(node_, lockFolders_);
    for (const os::LockJudgement& j : judged) {
        if (!j.stale) {
            Refuse(node_, os::OpenFault::Refused, "held", portText, lockFolders_);
        }
    }
    return judged;
}

// Once the device is had: each stale lock file is said once and ignored.
void TerminalDriver::sayStale(const std::vector<os::LockJudgement>& judged,
                              const std::string& portText) {
    for (const os::LockJudgement& j : judged) {
        std::string line =
            portText + ": stale lock " + j.file.string() + " (" + j.reason + "), ignored";
        if (staleSaid_.insert(line).second) {
            core::Report(line);
        }
    }
}

// The device's descriptor, had alone: no other program may open it (TIOCEXCL, root aside),
// nor hold its flock.
int TerminalDriver::openDevice(const std::string& portText, termios& tio) {
    const int fd = ::open(node_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        Refuse(node_, os::OpenFault::Refused, "held", portText, lockFolders_);
    }
    if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        Refuse(node_, FaultOf(error), std::strerror(error), portText, lockFolders_);
    }
    return fd;
}

void TerminalDriver::open(const std::string& device, const std::string& portText) {
    checkQueued_ = false;
    vmin_ = -1;
    ++openings_;
    // The device itself, not the name it was given: a second name (a by-id link) of a device
    // another program holds must find it held, and the lock file is named after the node.
    node_ = os::DeviceNode(device);
    const std::vector<os::LockJudgement> judged = judgeLockFiles(portText);
    termios tio{};
    fd_ = openDevice(portText, tio);
    sayStale(judged, portText);
    // A courtesy to the programs that look for lock files: the device's own locks decide.
    lockFile_.write(node_, lockFolders_, judged);
    original_ = tio;
    buffer_.clear();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    notifier_->setObjectName("thermavik-serial-read");
    notifier_->setEnabled(!drained_);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { onReadable(); });
}

bool TerminalDriver::setDrained(bool drained) {
    drained_ = drained;
    if (notifier_ && !checkQueued_) {
        notifier_->setEnabled(!drained_);
    }
    return true;
}

void TerminalDriver::pull() {
    if (fd_ < 0 || checkQueued_) {
        return;
    }
    // Nothing to read is what a quiet line gives.
    if (readDevice() == Read::Failed) {
        suspectDevice();
    }
}

void TerminalDriver::close() {
    notifier_.reset();
    if (fd_ >= 0) {
        // The device is left as it was found, for the next program.
        ::tcsetattr(fd_, TCSANOW, &original_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    lockFile_.release();
}

bool TerminalDriver::applyLineSettings(const core::LineSettings& line) {
    vmin_ = -1; // the line's settings wait for one byte
    return fd_ >= 0 && os::SetSerialLine(fd_, line.baud, line.parity, line.dataBits, line.stopBits);
}

std::size_t TerminalDriver::read(std::uint8_t* into, std::size_t count) {
    const std::size_t n = std::min(count, buffer_.size());
    std::copy_n(buffer_.begin(), n, into);
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    return n;
}

void TerminalDriver::clearInput() {
    buffer_.clear();
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIFLUSH);
    }
}

void TerminalDriver::wakeAt(int threshold) {
    threshold_ = threshold;
    // The terminal driver reports the port readable only once the rest of a chunk waits, so
    // the event loop wakes once a chunk rather than for every few bytes the line delivers.
    // What was read ahead already counts, or a chunk would wait for half the next one.
    // Reads stay non-blocking and take whatever waits.
    if (fd_ >= 0) {
        setVmin(std::clamp(threshold - int(buffer_.size()), 1, 255));
    }
}

void TerminalDriver::setVmin(int wanted) {
    termios tio{};
    if (wanted != vmin_ && ::tcgetattr(fd_, &tio) == 0) {
        tio.c_cc[VMIN] = cc_t(wanted);
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &tio) == 0) {
            vmin_ = wanted;
        }
    }
}

TerminalDriver::Read TerminalDriver::readDevice() {
    std::uint8_t step[kReadStep];
    bool gotAny = false;
    for (;;) {
        const ssize_t got = ::read(fd_, step, sizeof step);
        if (got > 0) {
            buffer_.insert(buffer_.end(), step, step + got);
            received_ += std::uint64_t(got);
            gotAny = true;
            if (std::size_t(got) < sizeof step) {
                return Read::Bytes;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (gotAny) {
            return Read::Bytes;
        }
        // A hang-up reads as an end or an error.
        return got < 0 && errno == EAGAIN ? Read::Nothing : Read::Failed;
    }
}

void TerminalDriver::onReadable() {
    // Nothing there although the device was readable: another reader took the bytes, or the
    // device went away.
    if (readDevice() == Read::Bytes) {
        if (listener_.readyRead) {
            listener_.readyRead();
        }
        return;
    }
    suspectDevice();
}

void TerminalDriver::suspectDevice() {
    // Which of the two it was is decided outside the notification that reported it; the
    // notifier rests meanwhile, or a hung-up device would keep it firing.
    notifier_->setEnabled(false);
    if (!checkQueued_) {
        checkQueued_ = true;
        QMetaObject::invokeMethod(
            notifier_.get(),
            [this, opening = openings_] {
                if (opening == openings_) { // not a port opened again since
                    checkQueued_ = false;
                    checkDevice();
                }
            },
            Qt::QueuedConnection);
    }
}

void TerminalDriver::checkDevice() {
    if (fd_ < 0) {
        return;
    }
    if (os::DeviceGone(fd_, node_)) {
        close();
        if (listener_.wentAway) {
            listener_.wentAway();
        }
        return;
    }
    notifier_->setEnabled(!drained_);
    wakeAt(threshold_);
    if (std::int64_t(buffer_.size()) >= threshold_ && threshold_ > 0 && listener_.readyRead) {
        listener_.readyRead();
    }
}

} // namespace

std::unique_ptr<CommDriver> MakeCommDriver(CommDriver::Listener listener) {
    return std::make_unique<TerminalDriver>(std::move(listener));
}

} // namespace thermavik::platform
