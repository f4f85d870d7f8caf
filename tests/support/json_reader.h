#pragma once

// JSON for tests, so that a test reads a payload back as values, whatever order its keys come
// in: the wall's reader, at limits no test payload meets. Throws std::runtime_error on text
// that is not JSON.

#include "wall/json_reader.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::testing {

struct Json {
    using Type = wall::JsonValue::Kind;
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    bool has(const std::string& key) const { return members.count(key) != 0; }
    const Json& operator[](const std::string& key) const {
        const auto found = members.find(key);
        if (type != Type::Object || found == members.end()) {
            throw std::runtime_error("no member " + key);
        }
        return found->second;
    }
    bool isNull() const { return type == Type::Null; }
};

inline Json FromValue(const wall::JsonValue& v) {
    Json j;
    j.type = v.kind;
    j.boolean = v.boolean;
    j.number = v.number;
    j.text = v.text;
    for (const wall::JsonValue& item : v.items) {
        j.items.push_back(FromValue(item));
    }
    for (const auto& [key, member] : v.members) {
        j.members.emplace(key, FromValue(member));
    }
    return j;
}

inline Json ParseJson(std::string_view text) {
    wall::JsonLimits limits;
    limits.length = 64 * 1024 * 1024;
    limits.depth = 64;
    limits.string = 16 * 1024 * 1024;
    limits.members = 1 << 20;
    const wall::JsonRead read = wall::ReadJson(text, limits);
    if (!read.value) {
        throw std::runtime_error("not JSON: " + read.error);
    }
    return FromValue(*read.value);
}

} // namespace thermavik::testing
