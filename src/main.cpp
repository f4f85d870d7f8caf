// Thermavik: a desktop monitor for the temperature acquisition board on a serial port.

#include "core/diagnostics.h"
#include "options/options.h"
#include "os/console.h"
#include "os/environment.h"
#include "program/run_monitor.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    namespace program = thermavik::program;
    thermavik::os::UseParentConsole();
    // The command line and the environment are read before the window system starts, so that
    // --help, --version, --list-ports and a mistyped option need no display. Once copied, the
    // arguments no longer show a broker password to the other users of the system.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    program::HidePasswords(argc, argv);
    const program::ParsedOptions parsed =
        program::ParseOptions(arguments, thermavik::os::SystemGetenv);
    if (!parsed.error.empty()) {
        thermavik::core::Report(parsed.error);
        if (parsed.showUsageHint) {
            std::fputs("Try \"thermavik --help\" for the options.\n", stderr);
        }
        return 2;
    }
    const program::Options& options = parsed.options;
    if (options.help) {
        std::fputs(program::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("thermavik %s\n", program::Version());
        return 0;
    }
    if (options.listPorts) {
        return program::ListPorts(options);
    }
    return program::RunMonitor(options, argv[0]);
}
