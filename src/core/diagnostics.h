#pragma once

#include <string>
#include <string_view>

namespace thermavik::core {

// Writes "thermavik: " and the line to standard error. A closed or broken standard error
// loses the line and nothing else: no write of a diagnostic may end the program.
void Report(std::string_view line);

// Says a lasting failure once per cause rather than at every try, and once when it is over:
// a state file that cannot be written at every event would otherwise flood the log.
class FailureReport {
public:
    // Reports `message` unless the same failure was the last one reported.
    void failed(const std::string& message);
    // Reports `message` when a failure was reported since the last success.
    void succeeded(std::string_view message);
    bool failing() const { return !last_.empty(); }

private:
    std::string last_;
};

} // namespace thermavik::core
