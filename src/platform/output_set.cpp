#include "platform/output_set.h"

#include "os/diagnostics.h"
#include "os/record_file.h"
#include "outputs/publisher.h"
#include "outputs/record.h"
#include "platform/mosquitto_link.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

namespace thermavik::platform {

namespace {

outputs::Clock::time_point Now() {
    return outputs::Clock::now();
}

// The password from the URL, else the first line of the password file, else the environment.
std::string FillPassword(const app::Options& options, outputs::BrokerAddress& address) {
    if (address.password) {
        return {};
    }
    if (!options.mqttPasswordFile.empty()) {
        std::ifstream in(options.mqttPasswordFile, std::ios::binary);
        std::string line;
        if (!in || !std::getline(in, line)) {
            return "--mqtt-password-file " + options.mqttPasswordFile + ": cannot be read";
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        address.password = line;
        return {};
    }
    if (const char* value = std::getenv("THERMAVIK_MQTT_PASSWORD"); value != nullptr) {
        address.password = std::string(value);
    }
    return {};
}

std::string ClientId(const std::string& boardId) {
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
    return "thermavik-" + boardId + "-" + suffix;
}

} // namespace

struct OutputSet::Parts {
    std::unique_ptr<os::RecordFile> recordFile;
    std::unique_ptr<outputs::Recorder> recorder;
    std::unique_ptr<outputs::Publisher> publisher;
};

OutputSet::OutputSet() : parts_(std::make_unique<Parts>()) {}
OutputSet::~OutputSet() = default;

std::string OutputSet::start(const app::Options& options, app::MonitorApp& monitor) {
    Parts& p = *parts_;
    outputs::BrokerAddress address;
    if (!options.mqttUrl.empty()) {
        outputs::ParsedBrokerAddress parsed = outputs::ParseBrokerUrl(options.mqttUrl);
        if (!parsed.error.empty()) {
            return parsed.error;
        }
        address = std::move(parsed.address);
        if (std::string error = FillPassword(options, address); !error.empty()) {
            return error;
        }
        if (!options.mqttCa.empty()) {
            if (!address.tls) {
                return "--mqtt-ca is for mqtts:// only";
            }
            if (!std::ifstream(options.mqttCa)) {
                return "--mqtt-ca " + options.mqttCa + ": cannot be read";
            }
        }
    } else if (!options.mqttCa.empty() || !options.mqttPasswordFile.empty()) {
        return "--mqtt-ca and --mqtt-password-file go with --mqtt";
    }

    if (!options.record.empty()) {
        p.recordFile =
            std::make_unique<os::RecordFile>(options.record, std::string(outputs::kRecordHeader));
        os::RecordFile& file = *p.recordFile;
        p.recorder = std::make_unique<outputs::Recorder>(
            options.record, [&file](std::string_view line) { return file.append(line); },
            std::chrono::milliseconds(options.recordEveryMs), &Now);
        monitor.observe(*p.recorder);
    }
    if (!options.mqttUrl.empty()) {
        const std::string ca = options.mqttCa;
        auto makeLink = [address, ca](const std::string& boardId) {
            auto link = std::make_unique<MosquittoLink>(address, ClientId(boardId), ca);
            if (!link->error().empty()) {
                os::Report("mqtt " + outputs::Redacted(address) + ": " + link->error());
            }
            return std::unique_ptr<outputs::BrokerLink>(std::move(link));
        };
        p.publisher = std::make_unique<outputs::Publisher>(address, app::Version(),
                                                           std::move(makeLink), &Now);
        monitor.observe(*p.publisher);
    }
    return {};
}

void OutputSet::finish() {
    if (parts_->recorder) {
        parts_->recorder->finish();
    }
    if (parts_->publisher) {
        parts_->publisher->finish();
    }
}

} // namespace thermavik::platform
