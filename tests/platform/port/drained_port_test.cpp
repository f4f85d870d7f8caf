// The real port on a pseudo-terminal, drained against woken at every write: the same receive
// and flush handlers with the same bytes, and the same readings shown.

#include "app/monitor_app.h"
#include "os/port_device.h"
#include "platform/port/drained_reception.h"
#include "platform/port/qt_comm_port.h"
#include "platform/timers/qt_timer_driver.h"

#include "support/board_writes.h"
#include "support/files.h"
#include "support/pseudo_terminal.h"
#include "support/qt_app.h"

#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace thermavik::platform {
namespace {

using testing::PseudoTerminal;

// The monitor on the pseudo-terminal's far end, as the program puts it together. The writes
// are made one at a time, each once the one before has been handled, so both runs see the
// board's writes apart however busy the machine is.
struct WithQt {
    WithQt() { testing::QtApp(); }
};

class PtyRun : WithQt, public app::MonitorObserver {
public:
    explicit PtyRun(int drainMs) : drained_(drainMs > 0) {
        ::setenv("THERMAVIK_COM7", pty_.device().c_str(), 1);
        // A second reader of the line that never reads: what waits in the system's buffer.
        peek_ = ::open(pty_.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        testing::WriteBytes(dir_.path() / "ComRs", " 7 \r\n");
        // Drained by the test, never by the port's own timer.
        DrainReception(port_, timers_, window_, drained_ ? 3600 * 1000 : 0);
        app_.afterEvent = [this] { timers_.sync(); };
        app_.observe(*this);
        app_.load();
        // The flush the start-up arms, done before the board writes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window_.Timer1ms.enabled(); }, 10000));
    }
    ~PtyRun() override {
        ::close(peek_);
        ::unsetenv("THERMAVIK_COM7");
    }

    bool open() const { return port_.portOpen() && peek_ >= 0; }

    // Writes the stream, draining after every `perDrain` writes when drained.
    std::vector<std::string> run(const std::vector<testing::Write>& writes, int perDrain) {
        int since = 0;
        for (const testing::Write& w : writes) {
            pty_.write(w.bytes);
            written_ += w.bytes.size();
            if (!drained_) {
                handled();
            } else if (++since == perDrain) {
                since = 0;
                drain();
            }
        }
        if (drained_) {
            drain();
        }
        return events_;
    }

    void afterEvent(const core::Monitor& m, app::MonitorEvent event) override {
        if (event != app::MonitorEvent::Receive && event != app::MonitorEvent::Flush) {
            return;
        }
        std::ostringstream line;
        line << int(event) << ':';
        for (const std::uint8_t b : m.state.RxBytes) {
            line << int(b) << ',';
        }
        line << m.state.SyncErrCount << ',' << m.state.SumErrCount << ','
             << window_.shiwenLabel3.caption();
        events_.push_back(line.str());
    }

private:
    int waitingInSystem() const {
        int n = 0;
        return ::ioctl(peek_, FIONREAD, &n) == 0 ? n : -1;
    }
    // What the system holds, `waiting`, is all that was written and not yet read.
    bool arrived(int waiting) const {
        return waiting >= 0 && std::uint64_t(waiting) == written_ - port_.bytesReceived();
    }
    // Every byte written read by the port, but for fewer than the system is told to wait for
    // before it wakes the port; and the flush a misaligned chunk armed done. The system is
    // looked at once a check: the rest of a write can land between two looks, and would pass
    // for arrived in the second and for too few to wake the port in the first.
    void handled() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                termios tio{};
                const int waiting = waitingInSystem();
                return arrived(waiting) && ::tcgetattr(peek_, &tio) == 0 &&
                       (waiting == 0 || waiting < tio.c_cc[VMIN]) && !window_.Timer1ms.enabled();
            },
            10000))
            << "written " << written_ << ", read " << port_.bytesReceived() << ", waiting "
            << waitingInSystem() << ", flush armed " << window_.Timer1ms.enabled();
    }
    // Every byte written in the system's buffer, then one drain.
    void drain() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return arrived(waitingInSystem()); }, 10000));
        port_.drain();
        ASSERT_EQ(port_.bytesReceived(), written_);
    }

    bool drained_;
    PseudoTerminal pty_;
    int peek_ = -1;
    testing::TempDir dir_;
    core::MainWindow window_;
    QtCommPort port_{[](int number) -> std::optional<std::string> {
        const char* device = std::getenv(("THERMAVIK_COM" + std::to_string(number)).c_str());
        return device != nullptr ? device : os::DefaultDevice(number);
    }};
    core::RecordingDesktop desktop_;
    app::MonitorApp app_{window_, port_, desktop_, dir_.path() / "ComRs"};
    TimerDriver timers_{window_};
    std::uint64_t written_ = 0;
    std::vector<std::string> events_;
};

TEST(DrainedPortTest, OnAPseudoTerminalTheHandlersSeeWhatAPortWokenAtEveryWriteShows) {
    for (const testing::StreamCase& c : testing::DrainedStreams()) {
        for (const int perDrain : {4, 10, 48}) {
            std::vector<std::string> expected;
            std::vector<std::string> seen;
            {
                PtyRun woken(0);
                ASSERT_TRUE(woken.open());
                expected = woken.run(c.stream.writes, perDrain);
            }
            {
                PtyRun drained(50);
                ASSERT_TRUE(drained.open());
                seen = drained.run(c.stream.writes, perDrain);
            }
            ASSERT_FALSE(expected.empty());
            for (std::size_t i = 0; i < std::min(seen.size(), expected.size()); ++i) {
                ASSERT_EQ(seen[i], expected[i])
                    << c.name << ", " << perDrain << " writes a drain, event " << i;
            }
            ASSERT_EQ(seen.size(), expected.size()) << c.name << ", " << perDrain;
        }
    }
}

} // namespace
} // namespace thermavik::platform
