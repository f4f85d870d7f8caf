#pragma once

// Three RabbitMQ nodes with the MQTT plugin, clustered on 127.0.0.1 as plain background
// processes of the test: node names, ports, data folders, Erlang cookie and port mapper of
// their own, nothing of the machine's own broker used or touched. Everything is stopped when
// the cluster goes, also after a failed assertion.

#include "support/files.h"
#include "support/mqtt_broker.h"
#include "support/polling.h"

#include <QFileInfo>
#include <QProcess>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace thermavik::testing {

inline const QString kRabbitBin = "/usr/lib/rabbitmq/bin/";

inline bool Bindable(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A first port of `count` free ones in a row on 127.0.0.1.
inline int FreePorts(int count) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int first = FreePort();
        bool free = first > 0 && first + count < 65536;
        for (int p = first + 1; free && p < first + count; ++p) {
            free = !Accepts(p) && Bindable(p);
        }
        if (free) {
            return first;
        }
    }
    return 0;
}

// The processes below `root`, deepest first, read from /proc.
inline std::vector<pid_t> Descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2) {
            children.emplace(pid_t(parent), pid_t(std::stoi(name)));
        }
    }
    std::vector<pid_t> found;
    std::vector<pid_t> todo{root};
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        for (auto [it, end] = children.equal_range(p); it != end; ++it) {
            found.push_back(it->second);
            todo.push_back(it->second);
        }
    }
    return {found.rbegin(), found.rend()};
}

class RabbitCluster {
public:
    static constexpr int kNodes = 3;

    static bool Installed() { return QFileInfo(kRabbitBin + "rabbitmq-server").isExecutable(); }

    RabbitCluster() {
        const int first = FreePorts(kCtlPorts + 1 + 3 * kNodes);
        epmdPort_ = first;
        ctlPorts_ = first + 1;
        for (int i = 0; i < kNodes; ++i) {
            nodes_[i].amqp = first + 1 + kCtlPorts + 3 * i;
            nodes_[i].dist = nodes_[i].amqp + 1;
            nodes_[i].mqtt = nodes_[i].amqp + 2;
            nodes_[i].name = "thermavik-test-" + std::to_string(nodes_[i].amqp) + "@localhost";
        }
        const auto home = dir_.path() / "home";
        std::filesystem::create_directories(home);
        WriteBytes(home / ".erlang.cookie", "THERMAVIKTEST" + std::to_string(first));
        ::chmod((home / ".erlang.cookie").c_str(), 0400);
        WriteBytes(dir_.path() / "rabbitmq-env.conf", "");
    }
    ~RabbitCluster() { stop(); }
    RabbitCluster(const RabbitCluster&) = delete;
    RabbitCluster& operator=(const RabbitCluster&) = delete;

    int mqttPort(int node) const { return nodes_[std::size_t(node)].mqtt; }
    std::string endpoint(int node) const { return "127.0.0.1:" + std::to_string(mqttPort(node)); }
    std::string log(int node) const {
        return ReadBytes(dir_.path() / ("n" + std::to_string(node)) / "out.txt");
    }

    // Starts the port mapper and the nodes, then joins the second and third to the first.
    bool start() {
        epmd_.setProgram(QStandardPaths::findExecutable("epmd").isEmpty()
                             ? QString("/usr/bin/epmd")
                             : QStandardPaths::findExecutable("epmd"));
        epmd_.setArguments({"-port", QString::number(epmdPort_)});
        epmd_.setProcessEnvironment(environment());
        epmd_.start();
        if (!epmd_.waitForStarted(5000) || !Eventually([this] { return Accepts(epmdPort_); })) {
            ADD_FAILURE() << "epmd does not listen on " << epmdPort_;
            return false;
        }
        for (int i = 0; i < kNodes; ++i) {
            startNode(i);
        }
        watch();
        for (int i = 0; i < kNodes; ++i) {
            if (!awaitNode(i)) {
                return false;
            }
        }
        for (int i = 1; i < kNodes; ++i) {
            for (const char* step : {"stop_app", "join_cluster", "start_app"}) {
                QStringList args{step};
                if (std::string(step) == "join_cluster") {
                    args << QString::fromStdString(nodes_[0].name);
                }
                if (!ctl(i, args)) {
                    return false;
                }
            }
            if (!awaitNode(i)) {
                return false;
            }
        }
        return true;
    }

    // As a crash or a pulled cable: the node's processes get SIGKILL.
    void kill(int node) { killTree(nodes_[std::size_t(node)].server); }

    void stop() {
        if (watchdog_.state() != QProcess::NotRunning) {
            ::kill(pid_t(watchdog_.processId()), SIGKILL);
            watchdog_.waitForFinished(5000);
        }
        for (Node& n : nodes_) {
            killTree(n.server);
        }
        if (epmd_.state() != QProcess::NotRunning) {
            ::kill(pid_t(epmd_.processId()), SIGKILL);
            epmd_.waitForFinished(5000);
        }
    }

    // A rabbitmqctl command on the node; false (and a failure said) when it does not succeed.
    bool ctl(int node, const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kRabbitBin + "rabbitmqctl",
                QStringList{"-q", "-n", QString::fromStdString(nodes_[std::size_t(node)].name)} +
                    args);
        const bool done = p.waitForFinished(timeoutMs);
        if (!done || p.exitCode() != 0) {
            ADD_FAILURE() << "rabbitmqctl " << args.join(' ').toStdString() << " on node " << node
                          << ": " << p.readAll().toStdString();
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return true;
    }

private:
    static constexpr int kCtlPorts = 10;

    struct Node {
        std::string name;
        int amqp = 0;
        int dist = 0;
        int mqtt = 0;
        std::unique_ptr<QProcess> server;
    };

    // For the servers and every CLI call alike.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto set = [&env](const char* name, const std::string& value) {
            env.insert(name, QString::fromStdString(value));
        };
        set("HOME", (dir_.path() / "home").string());
        set("ERL_EPMD_PORT", std::to_string(epmdPort_));
        set("ERL_EPMD_ADDRESS", "127.0.0.1");
        set("RABBITMQ_CTL_DIST_PORT_MIN", std::to_string(ctlPorts_));
        set("RABBITMQ_CTL_DIST_PORT_MAX", std::to_string(ctlPorts_ + kCtlPorts - 1));
        set("RABBITMQ_CONF_ENV_FILE", (dir_.path() / "rabbitmq-env.conf").string());
        return env;
    }

    void startNode(int i) {
        Node& n = nodes_[std::size_t(i)];
        const auto folder = dir_.path() / ("n" + std::to_string(i));
        std::filesystem::create_directories(folder);
        WriteBytes(folder / "rabbitmq.conf",
                   "listeners.tcp.default = 127.0.0.1:" + std::to_string(n.amqp) +
                       "\nmqtt.listeners.tcp.default = 127.0.0.1:" + std::to_string(n.mqtt) +
                       "\ndisk_free_limit.absolute = 1MB\nloopback_users = none\n");
        WriteBytes(folder / "enabled_plugins", "[rabbitmq_mqtt].\n");
        QProcessEnvironment env = environment();
        const auto set = [&env](const char* name, const std::string& value) {
            env.insert(name, QString::fromStdString(value));
        };
        set("RABBITMQ_NODENAME", n.name);
        set("RABBITMQ_NODE_PORT", std::to_string(n.amqp));
        set("RABBITMQ_DIST_PORT", std::to_string(n.dist));
        set("RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS", "-kernel inet_dist_use_interface {127,0,0,1}");
        set("RABBITMQ_CONFIG_FILE", (folder / "rabbitmq.conf").string());
        set("RABBITMQ_ENABLED_PLUGINS_FILE", (folder / "enabled_plugins").string());
        set("RABBITMQ_MNESIA_BASE", (folder / "mnesia").string());
        set("RABBITMQ_LOG_BASE", (folder / "log").string());
        set("RABBITMQ_PID_FILE", (folder / "pid").string());
        n.server = std::make_unique<QProcess>();
        n.server->setProcessEnvironment(env);
        n.server->setStandardOutputFile(QString::fromStdString((folder / "out.txt").string()));
        n.server->setStandardErrorFile(QString::fromStdString((folder / "out.txt").string()),
                                       QIODevice::Append);
        // A group of its own: the node's processes die together, and a watchdog can find them.
        n.server->setChildProcessModifier([] { ::setpgid(0, 0); });
        n.server->start(kRabbitBin + "rabbitmq-server", {});
    }

    // Ready once its MQTT listener answers: the plugin starts last.
    bool awaitNode(int i) {
        Node& n = nodes_[std::size_t(i)];
        if (!Eventually(
                [&n] {
                    return Accepts(n.mqtt) || !n.server ||
                           n.server->state() == QProcess::NotRunning;
                },
                90000) ||
            !Accepts(n.mqtt)) {
            ADD_FAILURE() << "node " << i << " does not answer on " << n.mqtt << ": " << log(i);
            return false;
        }
        return ctl(i, {"await_startup", "--timeout", "60"});
    }

    // Should the test itself be killed (a timeout), the watchdog reads the end of its input
    // and kills the nodes and the port mapper.
    void watch() {
        QStringList args{"-c", "cat >/dev/null; kill -9 \"$@\" 2>/dev/null", "watchdog"};
        for (const Node& n : nodes_) {
            args << QString::number(-n.server->processId());
        }
        args << QString::number(epmd_.processId());
        watchdog_.setChildProcessModifier([] { ::setpgid(0, 0); });
        watchdog_.start("/bin/sh", args);
        watchdog_.waitForStarted(5000);
    }

    static void killTree(std::unique_ptr<QProcess>& server) {
        if (!server || server->state() == QProcess::NotRunning) {
            return;
        }
        const pid_t root = pid_t(server->processId());
        ::kill(-root, SIGKILL);
        for (const pid_t p : Descendants(root)) {
            ::kill(p, SIGKILL);
        }
        ::kill(root, SIGKILL);
        server->waitForFinished(10000);
    }

    TempDir dir_;
    int epmdPort_ = 0;
    int ctlPorts_ = 0;
    std::array<Node, kNodes> nodes_;
    QProcess epmd_;
    QProcess watchdog_;
};

} // namespace thermavik::testing
