#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::wall {

// A JSON value as the broker's messages carry it. Objects keep their last member of a name.
struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue, std::less<>> members;

    // The member `name` of an object, or nullptr.
    const JsonValue* member(std::string_view name) const;
    std::optional<double> numberAt(std::string_view name) const;
    std::optional<std::string> textAt(std::string_view name) const;
    std::optional<bool> booleanAt(std::string_view name) const;
};

// What a reader of a message from outside accepts at most.
struct JsonLimits {
    std::size_t length = 16 * 1024; // bytes of the whole text
    int depth = 8;                  // arrays and objects inside each other
    std::size_t string = 1024;      // bytes of one string, escapes decoded
    std::size_t members = 256;      // values in one array or object
};

struct JsonRead {
    std::optional<JsonValue> value;
    std::string error; // why the text was not taken, with the byte where it went wrong
};

// Reads one JSON value (RFC 8259), with nothing but white space after it. Whatever the bytes,
// it ends with a value or an error: strings must be valid UTF-8, numbers finite.
JsonRead ReadJson(std::string_view text, const JsonLimits& limits = {});

} // namespace thermavik::wall
