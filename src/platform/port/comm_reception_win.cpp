#include "platform/port/comm_driver_win.h"

#include "platform/port/comm_messages_win.h"

#include "core/diagnostics.h"

#include <algorithm>
#include <utility>

namespace thermavik::platform {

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
// never runs inside the flush that pulled. Drained, the drain takes it.
void WinCommDriver::tellLater() {
    if (drained_) {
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
    if (!drained_ && !pulling_) {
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

} // namespace thermavik::platform
