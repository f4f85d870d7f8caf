#include "os/display.h"

namespace thermavik::os {

// The system's own desktop is always there.
bool DisplayNamed(const Getenv&, const std::vector<std::string>&) {
    return true;
}

} // namespace thermavik::os
