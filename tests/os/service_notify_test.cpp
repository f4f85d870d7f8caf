#include "os/service_notify.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/files.h"
#include "support/service_manager.h"

#include <map>
#include <unistd.h>
#endif

namespace thermavik::os {
namespace {

using namespace std::chrono_literals;
using Clock = ServiceNotifier::Clock;

#ifdef _WIN32

TEST(ServiceNotify, NoServiceManagerIsEverToldOfOnWindows) {
    EXPECT_TRUE(ServiceManagerOf(SystemGetenv).socket.empty());
}

#else

Getenv Variables(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> const char* {
        const auto it = values.find(name);
        return it == values.end() ? nullptr : it->second.c_str();
    };
}

TEST(ServiceNotify, TheEnvironmentNamesTheSocketAndTheWatchdogOfThisProcess) {
    const std::string self = std::to_string(::getpid());
    const struct {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string socket;
        std::chrono::microseconds watchdog;
    } cases[] = {
        {"nothing", {}, "", 0us},
        {"socket only", {{"NOTIFY_SOCKET", "/run/n"}}, "/run/n", 0us},
        {"watchdog", {{"NOTIFY_SOCKET", "@n"}, {"WATCHDOG_USEC", "5000000"}}, "@n", 5s},
        {"for this process",
         {{"NOTIFY_SOCKET", "@n"}, {"WATCHDOG_USEC", "5000000"}, {"WATCHDOG_PID", self}},
         "@n",
         5s},
        {"for another process",
         {{"NOTIFY_SOCKET", "@n"}, {"WATCHDOG_USEC", "5000000"}, {"WATCHDOG_PID", "1"}},
         "@n",
         0us},
        {"not a number", {{"NOTIFY_SOCKET", "@n"}, {"WATCHDOG_USEC", "5s"}}, "@n", 0us},
    };
    for (const auto& c : cases) {
        const ServiceManager m = ServiceManagerOf(Variables(c.variables));
        EXPECT_EQ(m.socket, c.socket) << c.name;
        EXPECT_EQ(m.watchdog, c.watchdog) << c.name;
    }
}

class ServiceNotifierTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::ServiceManagerSocket manager{(dir.path() / "notify").string()};
    std::vector<std::string> said;
    ServiceNotifier::Reporter report = [this](const std::string& line) { said.push_back(line); };
    Clock::time_point t0 = Clock::now();
};

TEST_F(ServiceNotifierTest, SaysReadyAndFeedsTheWatchdogAboutEveryHalfOfItsTime) {
    ServiceNotifier notifier({manager.name(), 2s}, 500ms, report);
    notifier.ready(t0);
    EXPECT_EQ(manager.waiting(), std::vector<std::string>{"READY=1"});
    std::vector<int> pingedAt;
    for (int ms = 500; ms <= 4000; ms += 500) {
        notifier.tick(t0 + std::chrono::milliseconds(ms));
        if (const auto m = manager.next()) {
            EXPECT_EQ(*m, "WATCHDOG=1");
            pingedAt.push_back(ms);
        }
    }
    EXPECT_EQ(pingedAt, (std::vector<int>{1000, 2000, 3000, 4000}));
    notifier.stopping();
    EXPECT_EQ(manager.waiting(), std::vector<std::string>{"STOPPING=1"});
    EXPECT_TRUE(said.empty());
}

TEST_F(ServiceNotifierTest, ALongWatchdogIsNotFedAtEveryTick) {
    ServiceNotifier notifier({manager.name(), 10s}, 500ms, report);
    notifier.ready(t0);
    manager.waiting();
    int pings = 0;
    for (int ms = 500; ms <= 10000; ms += 500) {
        notifier.tick(t0 + std::chrono::milliseconds(ms));
        pings += int(manager.waiting().size());
    }
    EXPECT_EQ(pings, 2);
}

TEST_F(ServiceNotifierTest, WithoutAWatchdogTheTickSendsNothing) {
    ServiceNotifier notifier({manager.name(), 0us}, 500ms, report);
    notifier.ready(t0);
    notifier.tick(t0 + 5s);
    EXPECT_EQ(manager.waiting(), std::vector<std::string>{"READY=1"});
}

TEST_F(ServiceNotifierTest, AnAbstractNameIsReached) {
    testing::ServiceManagerSocket abstract("@thermavik-test-" + std::to_string(::getpid()));
    ServiceNotifier notifier({abstract.name(), 0us}, 500ms, report);
    notifier.ready(t0);
    EXPECT_EQ(abstract.waiting(), std::vector<std::string>{"READY=1"});
}

TEST_F(ServiceNotifierTest, AManagerThatIsNotThereIsSaidOnce) {
    const std::string gone = (dir.path() / "gone").string();
    ServiceNotifier notifier({gone, 1s}, 500ms, report);
    notifier.ready(t0);
    for (int ms = 500; ms <= 3000; ms += 500) {
        notifier.tick(t0 + std::chrono::milliseconds(ms));
    }
    EXPECT_EQ(said, std::vector<std::string>{"cannot notify the service manager at " + gone +
                                             ": No such file or directory"});
    ServiceNotifier relative({"notify", 0us}, 500ms, report);
    relative.ready(t0);
    EXPECT_EQ(said.back(), "cannot notify the service manager at notify: not a socket's name");
}

TEST_F(ServiceNotifierTest, NobodyListeningIsNothingToSay) {
    ServiceNotifier notifier({}, 500ms, report);
    notifier.ready(t0);
    notifier.tick(t0 + 1s);
    notifier.stopping();
    EXPECT_TRUE(said.empty());
}

#endif

} // namespace
} // namespace thermavik::os
