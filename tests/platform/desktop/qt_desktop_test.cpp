/*
 * Checks that a bell which cannot be played says so at most once on stderr, however often it is
 * rung. File descriptor 2 itself is pointed at a temporary file, so what libraries write is caught
 * too. The environment is set before the bell is built, and the bell is built before the capture
 * starts, so only the ringing is measured.
 */
#include "platform/desktop/qt_desktop.h"

#include "support/monitor_fixture.h"
#include "support/qt_app.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace thermavik::platform {
namespace {

// What the process writes on standard error, its own writes and its libraries', while alive.
class CapturedStderr {
public:
    CapturedStderr() : path_(dir_.path() / "stderr") {
        // Flushed first, so that text stdio still holds from before goes to the old stderr and not
        // into the file.
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    std::string text() {
        restore();
        return testing::ReadBytes(path_);
    }

private:
    void restore() {
        // Runs twice once text() has been called, there and in the destructor; saved_ at -1 makes
        // the second run do nothing.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    testing::TempDir dir_;
    std::filesystem::path path_;
    int saved_ = -1;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A machine without a sound card, also where this one has one: no card ALSA knows, and no
// sound server.
void WithoutSoundDevice() {
    ::setenv("ALSA_CARD", "thermavik-no-such-card", 1);
    ::setenv("PULSE_SERVER", "unix:/nonexistent/thermavik", 1);
    ::setenv("PIPEWIRE_REMOTE", "/nonexistent/thermavik", 1);
}

TEST(QtDesktop, WithoutASoundDeviceTheBellFallsBackQuietly) {
    testing::QtApp();
    WithoutSoundDevice();
    QtDesktop desktop;
    CapturedStderr captured;
    constexpr int kBeeps = 200; // 100 seconds of alarm
    for (int i = 0; i < kBeeps; ++i) {
        desktop.Beep();
    }
    const std::vector<std::string> lines = Lines(captured.text());
    // No line at all passes too. front() is evaluated only when the check fails, and then there
    // are at least two lines.
    ASSERT_LE(lines.size(), 1u) << lines.size() << " lines, the first: " << lines.front();
    if (!lines.empty()) {
        EXPECT_EQ(lines[0].rfind("thermavik: the sound theme's bell cannot be played (", 0), 0u)
            << lines[0];
        EXPECT_NE(lines[0].find("the desktop's bell is used instead"), std::string::npos);
        EXPECT_LT(lines[0].size(), 120u);
    }
}

TEST(ThemeBell, SaysOnceThatItCannotPlayAndLeavesEveryBeepToTheCaller) {
    WithoutSoundDevice();
    ThemeBell bell;
    CapturedStderr captured;
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(bell.ring()) << "the caller sounds the desktop's bell, beep " << i;
    }
    EXPECT_EQ(Lines(captured.text()).size(), 1u);
}

} // namespace
} // namespace thermavik::platform
