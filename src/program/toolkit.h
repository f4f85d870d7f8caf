#pragma once

#include "options/options.h"

#include <string>
#include <vector>

class QPixmap;

namespace thermavik::program {

// The program name and what the window system takes for itself, as QApplication wants them.
class ToolkitArguments {
public:
    ToolkitArguments(const Options& options, const char* program);
    int& argc() { return argc_; }
    char** argv() { return argv_.data(); }

private:
    std::vector<char*> argv_;
    int argc_ = 0;
};

// The picture of --screenshot; a failure is said, and the run's status stays what it was.
void SaveScreenshot(const QPixmap& picture, const std::string& path);

} // namespace thermavik::program
