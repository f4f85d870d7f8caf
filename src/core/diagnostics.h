#pragma once

#include <string>
#include <string_view>

namespace thermavik::core {

// The text with every control character written out (ESC as \x1b, a newline as \x0a), and
// likewise each byte that is not part of well-formed UTF-8, so that a process name, a file's
// content or a device's description cannot move the cursor, retitle or clear a terminal.
// Printable characters, Chinese among them, stay as they are.
std::string Printable(std::string_view text);

// Writes "thermavik: " and the line, made printable, to standard error. A closed or broken standard
// error loses the line and nothing else: no write of a diagnostic may end the program.
void Report(std::string_view line);

// Where every reported line is kept beside standard error, such as a log file.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // The line as standard error got it, without its end of line.
    virtual void keep(std::string_view line) = 0;
};

// Sends every line reported while it lives to `sink` too; the sink installed before it, if
// any, gets them again once it ends.
class KeepReports {
public:
    explicit KeepReports(ReportSink& sink);
    ~KeepReports();
    KeepReports(const KeepReports&) = delete;
    KeepReports& operator=(const KeepReports&) = delete;

private:
    ReportSink* previous_;
};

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
