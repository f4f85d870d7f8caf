#pragma once

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace thermavik::testing {

// The fields of Linux's /proc/PID/stat from the third, the state, on; empty when there is no
// such process.
inline std::string ProcessStatFields(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses; the fields start after the last ')'.
    const auto end = stat.rfind(')');
    return end == std::string::npos || end + 2 > stat.size() ? std::string() : stat.substr(end + 2);
}

// The state letter of a process ('R' running, 'S' sleeping, 'T' stopped, ...); '?' when
// there is no such process.
inline char ProcessState(long long pid) {
    const std::string fields = ProcessStatFields(pid);
    return fields.empty() ? '?' : fields[0];
}

// User and system time of a running process so far, in seconds (Linux's /proc).
inline double ProcessCpuSeconds(long long pid) {
    std::istringstream fields(ProcessStatFields(pid));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

} // namespace thermavik::testing
