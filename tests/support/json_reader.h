#pragma once

// A small JSON reader for tests, so that a test reads a payload back as values, whatever order
// its keys come in. Throws std::runtime_error on text that is not JSON.

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace thermavik::testing {

struct Json {
    enum class Type { Null, Boolean, Number, String, Array, Object };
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

class JsonReader {
public:
    static Json Parse(std::string_view text) {
        JsonReader r(text);
        Json v = r.value();
        r.blanks();
        if (r.at_ != text.size()) {
            r.fail("text after the value");
        }
        return v;
    }

private:
    explicit JsonReader(std::string_view t) : t_(t) {}

    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error(why + " at " + std::to_string(at_) + " of " + std::string(t_));
    }
    void blanks() {
        while (at_ < t_.size() &&
               (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) {
            ++at_;
        }
    }
    bool take(char c) {
        blanks();
        if (at_ < t_.size() && t_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) {
            fail(std::string("expected ") + c);
        }
    }
    bool word(std::string_view w) {
        if (t_.substr(at_, w.size()) == w) {
            at_ += w.size();
            return true;
        }
        return false;
    }
    Json value() {
        blanks();
        Json v;
        if (take('{')) {
            v.type = Json::Type::Object;
            while (!take('}')) {
                if (!v.members.empty()) {
                    expect(',');
                }
                blanks();
                std::string key = string();
                expect(':');
                v.members[key] = value();
            }
        } else if (take('[')) {
            v.type = Json::Type::Array;
            while (!take(']')) {
                if (!v.items.empty()) {
                    expect(',');
                }
                v.items.push_back(value());
            }
        } else if (at_ < t_.size() && t_[at_] == '"') {
            v.type = Json::Type::String;
            v.text = string();
        } else if (word("true")) {
            v.type = Json::Type::Boolean;
            v.boolean = true;
        } else if (word("false")) {
            v.type = Json::Type::Boolean;
        } else if (!word("null")) {
            v.type = Json::Type::Number;
            v.number = number();
        }
        return v;
    }
    double number() {
        const std::size_t start = at_;
        while (at_ < t_.size() &&
               std::string_view("+-.eE0123456789").find(t_[at_]) != std::string_view::npos) {
            ++at_;
        }
        if (at_ == start) {
            fail("not a value");
        }
        std::size_t used = 0;
        const std::string digits(t_.substr(start, at_ - start));
        const double v = std::stod(digits, &used);
        if (used != digits.size()) {
            fail("not a number");
        }
        return v;
    }
    std::string string() {
        if (at_ >= t_.size() || t_[at_] != '"') {
            fail("expected a string");
        }
        ++at_;
        std::string s;
        while (at_ < t_.size() && t_[at_] != '"') {
            char c = t_[at_++];
            if (c == '\\' && at_ < t_.size()) {
                c = t_[at_++];
                if (c == 'u') {
                    s += Utf8(std::stoul(std::string(t_.substr(at_, 4)), nullptr, 16));
                    at_ += 4;
                    continue;
                }
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            }
            s += c;
        }
        if (at_++ >= t_.size()) {
            fail("a string without its end");
        }
        return s;
    }
    static std::string Utf8(unsigned long c) {
        std::string s;
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
        return s;
    }

    std::string_view t_;
    std::size_t at_ = 0;
};

inline Json ParseJson(std::string_view text) {
    return JsonReader::Parse(text);
}

} // namespace thermavik::testing
