// The serial port's driver on Windows: the Win32 comm API on \\.\COMn, opened for overlapped
// I/O. A wait for arriving bytes (WaitCommEvent on EV_RXCHAR) wakes the event thread through
// QWinEventNotifier; what has arrived is then read at once, the timeouts making a read return
// what waits, into a buffer of the driver's own. Where a read waits for bytes instead (Wine
// on a pseudo-terminal), the pending read wakes the event thread as the wait would, and no
// wait is started. Drained, the notifier rests: the pending wait or read ends unheard, and
// each drain takes what it brought and what waits since (pull), ending it first when bytes
// wait behind it. The input is never purged. No thread of its own.

#include "platform/port/comm_driver_win.h"

#include "platform/port/comm_messages_win.h"

#include <utility>

namespace thermavik::platform {

WinCommDriver::WinCommDriver(Listener listener)
    : listener_(std::move(listener)),
      // Auto-reset: the notifier's wait takes the signal, so one arrival wakes once.
      event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), notifier_(event_) {
    notifier_.setEnabled(false);
    QObject::connect(&notifier_, &QWinEventNotifier::activated, &notifier_,
                     [this] { onWaitEnded(); });
}

WinCommDriver::~WinCommDriver() {
    notifier_.disconnect();
    close();
    ::CloseHandle(event_);
}

void WinCommDriver::open(const std::string& device, const std::string& portText) {
    // Read and write, though nothing is written: Wine ends a wait for arriving bytes on a
    // handle that cannot write as if it had been cancelled.
    const HANDLE h = ::CreateFileW(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        throw core::CommError(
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
        throw core::CommError("cannot open " + portText + ": " + SystemMessage(code));
    }
    notifier_.setEnabled(!drained_);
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

std::unique_ptr<CommDriver> MakeCommDriver(CommDriver::Listener listener) {
    return std::make_unique<WinCommDriver>(std::move(listener));
}

} // namespace thermavik::platform
