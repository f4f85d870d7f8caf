// A thousand boards' monitors on a broker, as the wall sees them: each board publishes its
// state once a second, spread over the second. Most boards are steady; one in twelve moves
// a hundredth of a degree a second and changes its alarm every ten seconds; one in fifty is
// offline. Every changed state is written to LOG as "MILLIS ID TEMPERATURE", to be matched
// with the wall's paint log. With --count the program only counts the states it receives
// and prints "received N" once a second (the floor a subscriber costs).
//   wall_publisher PORT PREFIX BOARDS SECONDS LOG
//   wall_publisher --count PORT PREFIX SECONDS

#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

long long Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Id(int board) {
    char id[17];
    std::snprintf(id, sizeof id, "28FF%012X", board);
    return id;
}

std::string State(int board, long second, double& temperature) {
    const bool moving = board % 12 == 0;
    temperature = 20.0 + (board % 50) * 0.1 + (moving ? double(second % 400) * 0.01 : 0.0);
    const char* alarm = moving && second / 10 % 2 == 1 ? "high" : "none";
    char payload[256];
    std::snprintf(payload, sizeof payload,
                  "{\"temperature\":%.2f,\"alarm\":\"%s\",\"link\":\"ok\",\"reading\":true,"
                  "\"sensor_status\":\"ok\",\"sensor_id\":\"%s\"}",
                  temperature, alarm, Id(board).c_str());
    return payload;
}

int Publish(mosquitto* m, const std::string& prefix, int boards, long seconds, std::FILE* log) {
    for (int b = 0; b < boards; b += 50) {
        const std::string topic = prefix + "/" + Id(b) + "/availability/bench";
        mosquitto_publish(m, nullptr, topic.c_str(), 7, "offline", 0, false);
    }
    const long long start = Now();
    for (long second = 0; second < seconds; ++second) {
        for (int b = 0; b < boards; ++b) {
            const long long due = start + second * 1000 + 1000LL * b / boards;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0LL, due - Now())));
            double temperature = 0;
            const std::string payload = State(b, second, temperature);
            const std::string topic = prefix + "/" + Id(b) + "/state";
            mosquitto_publish(m, nullptr, topic.c_str(), int(payload.size()), payload.data(), 0,
                              false);
            if (b % 12 == 0) {
                std::fprintf(log, "%lld %s %.2f\n", Now(), Id(b).c_str(), temperature);
            }
        }
    }
    return 0;
}

long received = 0;

} // namespace

int main(int argc, char** argv) {
    const bool count = argc == 5 && std::string(argv[1]) == "--count";
    if (!count && argc != 6) {
        std::fprintf(stderr, "usage: wall_publisher PORT PREFIX BOARDS SECONDS LOG\n"
                             "       wall_publisher --count PORT PREFIX SECONDS\n");
        return 2;
    }
    char** a = argv + (count ? 2 : 1);
    mosquitto_lib_init();
    mosquitto* m = mosquitto_new(nullptr, true, nullptr);
    if (m == nullptr || mosquitto_connect(m, "127.0.0.1", std::atoi(a[0]), 30) != 0) {
        std::fprintf(stderr, "wall_publisher: cannot connect to 127.0.0.1:%s\n", a[0]);
        return 1;
    }
    mosquitto_loop_start(m);
    const std::string prefix = a[1];
    if (count) {
        mosquitto_message_callback_set(
            m, [](mosquitto*, void*, const mosquitto_message*) { ++received; });
        mosquitto_subscribe(m, nullptr, (prefix + "/+/state").c_str(), 0);
        for (long s = 0; s < std::atol(a[2]); ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::printf("received %ld\n", received);
            std::fflush(stdout);
        }
    } else {
        std::FILE* log = std::fopen(a[4], "w");
        if (log == nullptr) {
            std::fprintf(stderr, "wall_publisher: cannot write %s\n", a[4]);
            return 1;
        }
        Publish(m, prefix, std::atoi(a[2]), std::atol(a[3]), log);
        std::fclose(log);
    }
    mosquitto_disconnect(m);
    mosquitto_loop_stop(m, false);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
    return 0;
}
