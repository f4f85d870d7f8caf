/*
 * Appends each reported line to the log file behind its local time, and turns to standard error
 * when that fails.
 */
#include "program/log_keeper.h"

#include <QDateTime>
#include <cstdio>
#include <string>

namespace thermavik::program {

void LogKeeper::keep(std::string_view line) {
    const std::string stamp =
        QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + " ";
    const std::string error = file_.append(stamp + std::string(line));
    if (!error.empty() && !failing_) {
        // Not through Report, which would come back here.
        const std::string said = "thermavik: " + core::Printable(file_.path().string()) + ": " +
                                 error + "; the lines go to standard error alone\n";
        (void)std::fwrite(said.data(), 1, said.size(), stderr);
    }
    // A successful append clears this, so the next failure after it is said again.
    failing_ = !error.empty();
}

} // namespace thermavik::program
