/*
 * Chooses the word that names a board in its files, the sensor ID only where it proves to be hex,
 * and puts it into a path pattern.
 */
#include "outputs/board_file.h"

#include "outputs/mqtt_messages.h"
#include "outputs/sample.h"

#include <algorithm>
#include <cctype>

namespace thermavik::outputs {

std::string BoardFileName(std::string_view sensorIdText, const std::string& portName) {
    if (sensorIdText.empty()) {
        return portName;
    }
    const std::string id = CompactId(sensorIdText);
    // all_of holds for an empty range, so an empty ID has to be ruled out apart.
    const bool hex =
        !id.empty() && id.size() <= kBoardIdLength && std::all_of(id.begin(), id.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
    return hex ? id : portName;
}

std::string BoardFilePath(std::string_view pattern, std::string_view name) {
    std::string path;
    std::size_t at = 0;
    for (std::size_t found = pattern.find(kBoardField); found != std::string_view::npos;
         found = pattern.find(kBoardField, at)) {
        path.append(pattern.substr(at, found - at));
        path.append(name);
        // The search goes on behind the field in the pattern, so a {board} within `name` is not
        // replaced in turn.
        at = found + kBoardField.size();
    }
    path.append(pattern.substr(at));
    return path;
}

} // namespace thermavik::outputs
