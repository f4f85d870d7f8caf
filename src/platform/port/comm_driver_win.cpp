// The serial port's driver on Windows: the Win32 comm API on \\.\COMn, opened for overlapped
// I/O. A wait for arriving bytes (WaitCommEvent on EV_RXCHAR) wakes the event thread through
// QWinEventNotifier; what has arrived is then read at once, the timeouts making a read return
// what waits, into a buffer of the driver's own. Where a read waits for bytes instead (Wine
// on a pseudo-terminal), the pending read wakes the event thread as the wait would, and no
// wait is started. Paced, the notifier rests: the pending wait or read ends unheard, and
// each drain takes what it brought and what waits since (pull), ending it first when bytes
// wait behind it. The input is never purged. No thread of its own.

#include "platform/port/comm_driver.h"

#include "core/diagnostics.h"
#include "os/comm_errors.h"
#include "os/port_diagnosis.h"
#include "os/serial_line.h"

#include <QWinEventNotifier>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace thermavik::platform {

namespace {

// How much one read asks for; a read that gets less has taken all that waited.
constexpr DWORD kReadChunk = 4096;
// How many failed waits or reads in a row, each with nothing read, make a port that cannot
// receive.
constexpr int kMostFruitlessWaits = 100;
// How long a close waits for the system to end the pending wait it cancelled.
constexpr DWORD kCancelWaitMs = 1000;

std::wstring Wide(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(std::max(n, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

// The system's text for an error code, in UTF-8, without the full stop and line end.
std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (n > 0 && text != nullptr) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
        message.resize(std::size_t(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, text, int(n), message.data(), size, nullptr, nullptr);
    }
    ::LocalFree(text);
    while (!message.empty() && std::strchr(" .\r\n", message.back()) != nullptr) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

os::OpenFault FaultOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return os::OpenFault::NotFound;
    case ERROR_ACCESS_DENIED: // what the system says of a port another program holds
    case ERROR_SHARING_VIOLATION:
        return os::OpenFault::Refused;
    default:
        return os::OpenFault::Other;
    }
}

// "COM3" is opened as \\.\COM3, the name that also reaches COM10 and above; a name that
// already is a device path stays as it is.
std::wstring DevicePath(const std::string& device) {
    return Wide(device.rfind("\\\\", 0) == 0 ? device : "\\\\.\\" + device);
}

class WinCommDriver : public CommDriver {
public:
    explicit WinCommDriver(Listener listener)
        : listener_(std::move(listener)),
          // Auto-reset: the notifier's wait takes the signal, so one arrival wakes once.
          event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), notifier_(event_) {
        notifier_.setEnabled(false);
        QObject::connect(&notifier_, &QWinEventNotifier::activated, &notifier_,
                         [this] { onWaitEnded(); });
    }
    ~WinCommDriver() override {
        notifier_.disconnect();
        close();
        ::CloseHandle(event_);
    }

    void open(const std::string& device, const std::string& portText) override;
    void close() override;
    bool isOpen() const override { return port_ != INVALID_HANDLE_VALUE; }
    bool applyLineSettings(const serial::LineSettings& line) override {
        return os::SetSerialLine(port_, line.baud, line.parity, line.dataBits, line.stopBits);
    }
    std::int64_t bytesAvailable() const override { return std::int64_t(buffer_.size()); }
    std::size_t read(std::uint8_t* into, std::size_t count) override {
        const std::size_t n = std::min(count, buffer_.size());
        std::copy_n(buffer_.begin(), n, into);
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
        return n;
    }
    // The port has just read everything the system held (pull): what the system holds now
    // arrived since, and may begin with the next frame's marker, so it is not purged.
    void clearInput() override { buffer_.clear(); }
    // A wait ends at every arrival; the port counts the bytes against its threshold.
    void wakeAt(int) override {}
    std::uint64_t received() const override { return received_; }
    bool setPaced(bool paced) override {
        paced_ = paced;
        notifier_.setEnabled(isOpen() && !paced_);
        return true;
    }
    // What the ended wait or read brought, and then everything that waits, also behind a wait
    // or read that has not ended yet; a device gone is found here.
    void pull() override;

private:
    // What the notifier hears the end of: the wait for arriving bytes, or a read that waits.
    enum class Pending { None, Wait, Read };

    DWORD startWait();
    DWORD readWaiting();
    DWORD systemHolds() const;
    void endPending();
    void onWaitEnded();
    void tellLater();
    // Closes the port, says why on stderr and tells the listener.
    void wentAway(const std::string& why);

    Listener listener_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE event_;
    QWinEventNotifier notifier_;
    OVERLAPPED pending_{};
    Pending what_ = Pending::None;
    DWORD events_ = 0;                 // what the pending wait reports
    std::uint8_t chunk_[kReadChunk]{}; // where a read puts its bytes, until it ends
    int fruitlessWaits_ = 0;           // failed waits or reads in a row that found nothing
    bool endedHere_ = false;           // the pending wait or read was cancelled by pull()
    bool pulling_ = false;             // in pull(): the port hears of what it finds later
    std::vector<std::uint8_t> buffer_;
    std::uint64_t received_ = 0;
    bool paced_ = false;
    std::string portText_; // "COM3 (COM3)", for the reason a port closed itself
};

void WinCommDriver::open(const std::string& device, const std::string& portText) {
    // Read and write, though nothing is written: Wine ends a wait for arriving bytes on a
    // handle that cannot write as if it had been cancelled.
    const HANDLE h = ::CreateFileW(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        throw serial::CommError(
            "cannot open " + portText + ": " +
            os::OpenFailureReason(device, FaultOf(code), SystemMessage(code), {}));
    }
    port_ = h;
    portText_ = portText;
    buffer_.clear();
    fruitlessWaits_ = 0;
    // A read returns at once with what waits, nothing included.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    // What is there is read at once; then a wait tells of the next bytes, or else the read
    // that waits for them.
    DWORD code = ::SetCommTimeouts(h, &timeouts) && ::SetCommMask(h, EV_RXCHAR | EV_ERR)
                     ? readWaiting()
                     : ::GetLastError();
    if (code == ERROR_SUCCESS) {
        code = startWait();
    } else if (code == ERROR_IO_PENDING) {
        code = ERROR_SUCCESS;
    }
    if (code != ERROR_SUCCESS) {
        close();
        throw serial::CommError("cannot open " + portText + ": " + SystemMessage(code));
    }
    notifier_.setEnabled(!paced_);
}

void WinCommDriver::close() {
    if (port_ == INVALID_HANDLE_VALUE) {
        return;
    }
    notifier_.setEnabled(false);
    if (what_ != Pending::None) {
        // The system writes into pending_ (and chunk_) until the operation has ended: end it
        // and wait for that.
        ::SetCommMask(port_, 0);
        ::CancelIo(port_);
        DWORD unused = 0;
        ::GetOverlappedResultEx(port_, &pending_, &unused, kCancelWaitMs, FALSE);
        what_ = Pending::None;
    }
    ::CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
    buffer_.clear();
}

// The system's message for `code`, with the code.
std::string Coded(DWORD code) {
    return SystemMessage(code) + " (error " + std::to_string(code) + ")";
}

bool Gone(DWORD code) {
    return os::ClassifyCommFailure(code) == os::CommFailure::Gone;
}

// Starts the wait for arriving bytes; the notifier wakes the event thread when it ends.
DWORD WinCommDriver::startWait() {
    pending_ = OVERLAPPED{};
    pending_.hEvent = event_;
    events_ = 0;
    what_ = Pending::Wait;
    if (::WaitCommEvent(port_, &events_, &pending_)) {
        ::SetEvent(event_); // ended at once: the notifier is to hear of it all the same
        return ERROR_SUCCESS;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_PENDING) {
        return ERROR_SUCCESS;
    }
    what_ = Pending::None;
    return code;
}

// Takes everything that waits in the system's buffer into the driver's own, until a read
// finds nothing. A read that waits for bytes, though the timeouts tell it not to, is left
// pending (ERROR_IO_PENDING), and is what wakes the event thread when bytes come: so Wine
// does on a pseudo-terminal, where it also ends every wait within a millisecond as
// cancelled (a terminal has no modem lines to read) and, when that happens before
// WaitCommEvent has returned, leaves the wait looking pending for good. Waiting for the read
// here would stop the event thread for as long as the line is silent.
DWORD WinCommDriver::readWaiting() {
    for (;;) {
        pending_ = OVERLAPPED{};
        pending_.hEvent = event_;
        if (!::ReadFile(port_, chunk_, kReadChunk, nullptr, &pending_)) {
            const DWORD code = ::GetLastError();
            what_ = code == ERROR_IO_PENDING ? Pending::Read : Pending::None;
            return code;
        }
        DWORD got = 0;
        if (!::GetOverlappedResult(port_, &pending_, &got, FALSE)) {
            return ::GetLastError();
        }
        buffer_.insert(buffer_.end(), chunk_, chunk_ + got);
        received_ += got;
        if (got == 0) {
            return ERROR_SUCCESS;
        }
    }
}

// Bytes that arrived while the pending wait or read has not ended yet (its end may still be
// on its way to this thread, later the busier the machine) wait behind it: it is ended here,
// and they are read with the rest. A flush judges what waits only once it has all of it.
void WinCommDriver::pull() {
    if (port_ != INVALID_HANDLE_VALUE && what_ != Pending::None &&
        !HasOverlappedIoCompleted(&pending_) && systemHolds() > 0) {
        endPending();
    }
    pulling_ = true;
    onWaitEnded();
    pulling_ = false;
}

// What a pull found, told once the port's event is over, as any other arrival: a receive
// never runs inside the flush that pulled. Paced, the drain takes it.
void WinCommDriver::tellLater() {
    if (paced_) {
        return;
    }
    QMetaObject::invokeMethod(
        &notifier_,
        [this] {
            if (isOpen() && listener_.readyRead) {
                listener_.readyRead();
            }
        },
        Qt::QueuedConnection);
}

// The bytes the system's buffer holds that no read has taken yet.
DWORD WinCommDriver::systemHolds() const {
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(port_, &errors, &status) ? status.cbInQue : 0;
}

// Cancels the pending wait or read and waits for the system to be done with it. The notifier
// rests meanwhile: its wait would take the signal of the end from the one here.
void WinCommDriver::endPending() {
    const bool listening = notifier_.isEnabled();
    notifier_.setEnabled(false);
    ::CancelIoEx(port_, &pending_);
    DWORD unused = 0;
    ::GetOverlappedResultEx(port_, &pending_, &unused, kCancelWaitMs, FALSE);
    endedHere_ = true;
    notifier_.setEnabled(listening);
}

void WinCommDriver::onWaitEnded() {
    if (port_ == INVALID_HANDLE_VALUE || what_ == Pending::None ||
        !HasOverlappedIoCompleted(&pending_)) {
        return;
    }
    const Pending ended = std::exchange(what_, Pending::None);
    const bool cancelledHere = std::exchange(endedHere_, false);
    DWORD got = 0;
    const bool succeeded = ::GetOverlappedResult(port_, &pending_, &got, FALSE) != 0;
    const DWORD failure = succeeded ? ERROR_SUCCESS : ::GetLastError();
    // A failed read tells whether the device is still there: an unplugged adapter fails it
    // with ERROR_BAD_COMMAND or ERROR_ACCESS_DENIED, a pseudo-terminal under Wine whose other
    // end closed with ERROR_BROKEN_PIPE. One ended by a cancel (ERROR_OPERATION_ABORTED) is
    // read again, the bytes it took before it ended kept. A failed wait alone tells nothing;
    // the read after it does.
    const std::size_t before = buffer_.size();
    if (ended == Pending::Read && !succeeded && Gone(failure)) {
        wentAway("a read failed: " + Coded(failure));
        return;
    }
    if (ended == Pending::Read) {
        buffer_.insert(buffer_.end(), chunk_, chunk_ + std::min(got, kReadChunk));
        received_ += std::min(got, kReadChunk);
    }
    if (const DWORD code = readWaiting();
        code != ERROR_SUCCESS && code != ERROR_IO_PENDING && Gone(code)) {
        wentAway("a read failed: " + Coded(code));
        return;
    }
    // A wait or a read that fails again and again with nothing read can tell of nothing; one
    // cancelled here says nothing of the device.
    const bool waited = ended == Pending::Wait && succeeded;
    fruitlessWaits_ = waited || buffer_.size() > before ? 0 : fruitlessWaits_ + !cancelledHere;
    if (fruitlessWaits_ > kMostFruitlessWaits) {
        wentAway(std::to_string(fruitlessWaits_) + " waits and reads in a row found nothing");
        return;
    }
    if (what_ == Pending::None) {
        if (const DWORD code = startWait(); code != ERROR_SUCCESS) {
            wentAway("the wait for arriving bytes failed: " + Coded(code));
            return;
        }
    }
    if (pulling_) {
        tellLater();
    } else if (listener_.readyRead) {
        listener_.readyRead();
    }
}

void WinCommDriver::wentAway(const std::string& why) {
    core::Report(portText_ + ": " + why);
    close();
    if (!listener_.wentAway) {
        return;
    }
    if (!paced_ && !pulling_) {
        listener_.wentAway();
        return;
    }
    // Found inside a drain or a flush: the port hears of it after that, as of any other event.
    QMetaObject::invokeMethod(
        &notifier_,
        [this] {
            if (!isOpen()) {
                listener_.wentAway();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

std::unique_ptr<CommDriver> MakeCommDriver(CommDriver::Listener listener) {
    return std::make_unique<WinCommDriver>(std::move(listener));
}

} // namespace thermavik::platform
