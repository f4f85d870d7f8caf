#include "serial/board_list.h"

#include <algorithm>
#include <charconv>

namespace thermavik::serial {

namespace {

// The longest device path taken: far beyond any system's, short of an unbounded line.
constexpr std::size_t kLongestDevice = 1024;

bool Number(std::string_view text, int& n) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty() &&
           text.front() != '-' && text.front() != '+';
}

bool IsDevicePath(std::string_view item) {
    return item.front() == '/' || item.front() == '\\';
}

bool PrintableText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7f;
    });
}

// COM numbers `item` names ("5" or "5-8"), or why it names none.
std::string Numbers(std::string_view item, int highest, std::vector<int>& into) {
    const std::size_t dash = item.find('-', 1);
    int first = 0;
    int last = 0;
    const bool ok = dash == std::string_view::npos ? Number(item, first) && (last = first, true)
                                                   : Number(item.substr(0, dash), first) &&
                                                         Number(item.substr(dash + 1), last);
    const std::string quoted = "\"" + std::string(item) + "\"";
    if (!ok || first < 1 || last > highest) {
        return quoted + " is neither a COM number from 1 to " + std::to_string(highest) +
               ", a range of them (5-8) nor a device path";
    }
    if (last < first) {
        return quoted + " is a range that runs backwards";
    }
    for (int n = first; n <= last; ++n) {
        into.push_back(n);
    }
    return {};
}

std::string AddItem(std::string_view item, int highest, BoardList& list) {
    if (item.empty()) {
        return "an empty item";
    }
    if (!PrintableText(item) || item.size() > kLongestDevice) {
        return "an item that is no device path nor COM number";
    }
    if (item == "all") {
        list.all = true;
        return {};
    }
    if (IsDevicePath(item)) {
        list.ports.push_back({0, std::string(item)});
        return {};
    }
    std::vector<int> numbers;
    if (std::string error = Numbers(item, highest, numbers); !error.empty()) {
        return error;
    }
    for (int n : numbers) {
        list.ports.push_back({n, {}});
    }
    return {};
}

} // namespace

std::variant<BoardList, std::string> ParseBoardList(const std::string& text, int highest) {
    BoardList list;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        if (std::string error =
                AddItem(std::string_view(text).substr(at, comma - at), highest, list);
            !error.empty()) {
            return error;
        }
        if (comma == text.size()) {
            break;
        }
        at = comma + 1;
    }
    if (list.all && !list.ports.empty()) {
        return std::string("\"all\" stands alone");
    }
    for (std::size_t i = 0; i < list.ports.size(); ++i) {
        const BoardPort& p = list.ports[i];
        if (std::find(list.ports.begin(), list.ports.begin() + long(i), p) !=
            list.ports.begin() + long(i)) {
            return (p.number ? "COM" + std::to_string(p.number) : p.device) + " is named twice";
        }
    }
    return list;
}

int ComNumberOf(const std::string& device, int highest) {
    int n = 0;
    const bool named = device.size() > 3 && device.compare(0, 3, "COM") == 0 && device[3] != '0' &&
                       Number(std::string_view(device).substr(3), n);
    return named && n >= 1 && n <= highest ? n : 0;
}

std::string PortFileName(const BoardPort& port) {
    if (port.number > 0) {
        return "COM" + std::to_string(port.number);
    }
    std::string name = port.device;
    name.erase(0, name.find_first_not_of("/\\"));
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) && u < 0x80) && c != '-' && c != '_') {
            c = '_';
        }
    }
    return name.empty() ? std::string("_") : name;
}

} // namespace thermavik::serial
