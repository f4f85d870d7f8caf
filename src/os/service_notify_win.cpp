#include "os/service_notify.h"

#include <utility>

namespace thermavik::os {

// No service manager of this kind: the program is never told of one.
ServiceManager ServiceManagerOf(const Getenv&) {
    return {};
}

ServiceNotifier::ServiceNotifier(ServiceManager, std::chrono::milliseconds tick, Reporter report)
    : tick_(tick), report_(std::move(report)) {}
ServiceNotifier::~ServiceNotifier() = default;
void ServiceNotifier::send(std::string_view) {}

} // namespace thermavik::os
