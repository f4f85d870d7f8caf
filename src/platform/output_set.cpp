#include "platform/output_set.h"

#include "os/record_file.h"
#include "outputs/record.h"

#include <chrono>

namespace thermavik::platform {

struct OutputSet::Parts {
    std::unique_ptr<os::RecordFile> recordFile;
    std::unique_ptr<outputs::Recorder> recorder;
};

OutputSet::OutputSet() : parts_(std::make_unique<Parts>()) {}
OutputSet::~OutputSet() = default;

std::string OutputSet::start(const app::Options& options, app::MonitorApp& monitor) {
    Parts& p = *parts_;
    if (!options.record.empty()) {
        p.recordFile =
            std::make_unique<os::RecordFile>(options.record, std::string(outputs::kRecordHeader));
        os::RecordFile& file = *p.recordFile;
        p.recorder = std::make_unique<outputs::Recorder>(
            options.record, [&file](std::string_view line) { return file.append(line); },
            std::chrono::milliseconds(options.recordEveryMs), [] { return outputs::Clock::now(); });
        monitor.observe(*p.recorder);
    }
    return {};
}

void OutputSet::finish() {}

} // namespace thermavik::platform
