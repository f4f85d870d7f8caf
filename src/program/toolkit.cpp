/*
 * Builds the argument list QApplication is started with and saves screenshots, reporting a failure
 * instead of returning it.
 */
#include "program/toolkit.h"

#include "core/diagnostics.h"
#include "widgets/images.h"

#include <QPixmap>

namespace thermavik::program {

// Only pointers are stored, so program and the strings in options must outlive this object.
ToolkitArguments::ToolkitArguments(const Options& options, const char* program) {
    argv_.push_back(const_cast<char*>(program));
    for (const std::string& a : options.toolkitArguments) {
        argv_.push_back(const_cast<char*>(a.c_str()));
    }
    // Counted before the closing null is added: two toolkit arguments give argc 3 and four entries
    // in argv_.
    argc_ = int(argv_.size());
    argv_.push_back(nullptr);
}

void SaveScreenshot(const QPixmap& picture, const std::string& path) {
    if (const std::string error = widgets::SavePng(picture.toImage(), path); !error.empty()) {
        core::Report(error);
    }
}

} // namespace thermavik::program
