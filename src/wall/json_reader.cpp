/*
 * Reads a JSON text by recursive descent into a tree of values and answers typed lookups on that
 * tree. The parse methods share one position and one error text; each returns false once something
 * is wrong, and its callers pass that up, so the first failure ends the whole read. Limits on
 * length, nesting, strings and member counts bound the memory and stack that a message can take. A
 * lookup does not tell an absent member from one of another kind.
 */
#include "wall/json_reader.h"

#include "app/json_writer.h"

#include <charconv>
#include <cmath>

namespace thermavik::wall {

// The pointer leads into this value's own map, so it is good only while the value lives and the
// member is not removed.
const JsonValue* JsonValue::member(std::string_view name) const {
    const auto found = members.find(name);
    return kind == Kind::Object && found != members.end() ? &found->second : nullptr;
}

// Nothing is converted: 21.5 gives a number, while "21.5" in quotes and null give none. The two
// lookups below hold to the same rule.
std::optional<double> JsonValue::numberAt(std::string_view name) const {
    const JsonValue* v = member(name);
    return v != nullptr && v->kind == Kind::Number ? std::optional<double>(v->number)
                                                   : std::nullopt;
}

std::optional<std::string> JsonValue::textAt(std::string_view name) const {
    const JsonValue* v = member(name);
    return v != nullptr && v->kind == Kind::String ? std::optional<std::string>(v->text)
                                                   : std::nullopt;
}

std::optional<bool> JsonValue::booleanAt(std::string_view name) const {
    const JsonValue* v = member(name);
    return v != nullptr && v->kind == Kind::Boolean ? std::optional<bool>(v->boolean)
                                                    : std::nullopt;
}

namespace {

// Good for one read, as the position and the error are never reset. It keeps a view of the text
// and a reference to the limits, so both must outlive it.
class Reader {
public:
    Reader(std::string_view text, const JsonLimits& limits) : s_(text), limits_(limits) {}

    JsonRead read() {
        JsonRead result;
        JsonValue value;
        if (s_.size() > limits_.length) {
            result.error = "longer than " + std::to_string(limits_.length) + " bytes";
            return result;
        }
        // White space is skipped only after a value was read, and then nothing may be left. "1 2"
        // stops at byte 2 with no error set, which is why the message below has a text of its own
        // for that case.
        if (parseValue(value, 0) && (skipSpace(), at_ == s_.size())) {
            result.value = std::move(value);
            return result;
        }
        result.error = (error_.empty() ? std::string("text after the value") : error_) +
                       " at byte " + std::to_string(at_);
        return result;
    }

private:
    // The first reason stays. Callers further out may call this again with a vaguer one, as
    // escape() does after hex4(), and the innermost says best what went wrong.
    bool fail(const char* why) {
        if (error_.empty()) {
            error_ = why;
        }
        return false;
    }
    void skipSpace() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) {
            ++at_;
        }
    }
    // What follows the word is not looked at: "truex" passes here, and the x is then refused by
    // whoever expects a comma, a closing bracket or the end.
    bool literal(std::string_view word) {
        if (s_.substr(at_, word.size()) != word) {
            return fail("not a JSON value");
        }
        at_ += word.size();
        return true;
    }
    // The outermost value has depth 0, so with a limit of 8 eight containers may nest and the
    // ninth is refused, while a plain value inside the eighth still passes. A value left half
    // filled by a failure is dropped by read().
    bool parseValue(JsonValue& v, int depth) {
        skipSpace();
        if (at_ >= s_.size()) {
            return fail("the text ends before a value");
        }
        switch (s_[at_]) {
        case '{':
            v.kind = JsonValue::Kind::Object;
            return depth < limits_.depth ? parseObject(v, depth) : fail("nested too deep");
        case '[':
            v.kind = JsonValue::Kind::Array;
            return depth < limits_.depth ? parseArray(v, depth) : fail("nested too deep");
        case '"':
            v.kind = JsonValue::Kind::String;
            return parseString(v.text);
        case 't':
            v.kind = JsonValue::Kind::Boolean;
            v.boolean = true;
            return literal("true");
        case 'f':
            v.kind = JsonValue::Kind::Boolean;
            return literal("false");
        case 'n':
            // The kind is Null from the start, so only the word has to be checked.
            return literal("null");
        default:
            v.kind = JsonValue::Kind::Number;
            return parseNumber(v.number);
        }
    }
    bool parseArray(JsonValue& v, int depth) {
        ++at_;
        skipSpace();
        // The empty array is taken here because the loop wants a value after the bracket and after
        // each comma; that is also how "[1,]" is refused.
        if (at_ < s_.size() && s_[at_] == ']') {
            ++at_;
            return true;
        }
        while (true) {
            if (v.items.size() == limits_.members) {
                return fail("too many values in an array");
            }
            // The reference to the new item stays valid during the call, since deeper calls grow
            // the item's own lists and not this one.
            if (!parseValue(v.items.emplace_back(), depth + 1)) {
                return false;
            }
            if (!endOfItem(']')) {
                // endOfItem() returns false both for the closing bracket and for an error; only
                // the error text tells them apart.
                return error_.empty();
            }
        }
    }
    // After a value of an array or object: true for a comma, false at the end or on an error.
    bool endOfItem(char close) {
        skipSpace();
        if (at_ < s_.size() && s_[at_] == ',') {
            ++at_;
            return true;
        }
        if (at_ < s_.size() && s_[at_] == close) {
            ++at_;
            return false;
        }
        return fail("neither a comma nor the end of a list");
    }
    bool parseObject(JsonValue& v, int depth) {
        ++at_;
        skipSpace();
        if (at_ < s_.size() && s_[at_] == '}') {
            ++at_;
            return true;
        }
        std::size_t count = 0;
        while (true) {
            skipSpace();
            std::string name;
            // Counts the members read and not those in the map, so a name repeated over and over
            // uses up the limit too.
            if (count++ == limits_.members) {
                return fail("too many members in an object");
            }
            if (at_ >= s_.size() || s_[at_] != '"' || !parseString(name)) {
                return fail("an object's member without a name");
            }
            skipSpace();
            if (at_ >= s_.size() || s_[at_] != ':') {
                return fail("a member's name without a colon");
            }
            ++at_;
            JsonValue member;
            if (!parseValue(member, depth + 1)) {
                return false;
            }
            // Assignment, not insertion: {"a":1,"a":2} must end with 2, and an insertion would
            // keep the 1.
            v.members[name] = std::move(member);
            if (!endOfItem('}')) {
                return error_.empty();
            }
        }
    }
    // Walks the JSON grammar by hand before converting, because from_chars also takes forms that
    // JSON forbids, such as "inf" or "1.".
    bool parseNumber(double& into) {
        const std::size_t start = at_;
        const auto digits = [this] {
            const std::size_t from = at_;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
                ++at_;
            }
            return at_ > from;
        };
        if (at_ < s_.size() && s_[at_] == '-') {
            ++at_;
        }
        const std::size_t first = at_;
        // A leading zero must stand alone: "0" and "0.5" pass, "01" has two digits after a first 0
        // and is refused.
        if (!digits() || (s_[first] == '0' && at_ - first > 1)) {
            return fail("not a JSON value");
        }
        if (at_ < s_.size() && s_[at_] == '.' && (++at_, !digits())) {
            return fail("a number without digits after its point");
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) {
                ++at_;
            }
            if (!digits()) {
                return fail("a number without digits in its exponent");
            }
        }
        const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + at_, into);
        // Text such as 1e999 fits the grammar but not a double, and is refused here.
        if (ec != std::errc{} || end != s_.data() + at_ || !std::isfinite(into)) {
            return fail("a number out of range");
        }
        return true;
    }
    bool hex4(unsigned& code) {
        if (at_ + 4 > s_.size()) {
            return fail("a cut \\u escape");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[at_++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) {
                return fail("a bad \\u escape");
            }
            code = code * 16 + unsigned(d);
        }
        return true;
    }
    // Starts on the character after the backslash. The two strings below are paired by position
    // ('n' is at 5 in one, the line feed at 5 in the other), so they must keep the same order and
    // length.
    bool escape(std::string& out) {
        if (at_ >= s_.size()) {
            return fail("a string without its end");
        }
        const char c = s_[at_++];
        constexpr std::string_view kFrom = "\"\\/bfnrt";
        constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (const std::size_t i = kFrom.find(c); i != std::string_view::npos) {
            out += kTo[i];
            return true;
        }
        unsigned code = 0;
        if (c != 'u' || !hex4(code)) {
            return fail("a bad escape in a string");
        }
        if (code >= 0xD800 && code < 0xDC00) {
            unsigned low = 0;
            if (s_.substr(at_, 2) != "\\u" || (at_ += 2, !hex4(low)) || low < 0xDC00 ||
                low >= 0xE000) {
                return fail("a lone surrogate in a string");
            }
            // Each half brings 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code < 0xE000) {
            return fail("a lone surrogate in a string");
        }
        AppendUtf8(out, code);
        return true;
    }
    // E9 becomes the two bytes C3 A9, and 20AC the three bytes E2 82 AC. escape() has already
    // refused lone surrogates, and a pair reaches 10FFFF at most, so four bytes are enough.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    // Starts on the opening quote and appends to `out`, which must come in empty. The limit counts
    // decoded bytes; a last character may overshoot it by up to three, and the next turn of the
    // loop catches that.
    bool parseString(std::string& out) {
        ++at_;
        while (true) {
            if (out.size() > limits_.string) {
                return fail("a string longer than the limit");
            }
            if (at_ >= s_.size()) {
                return fail("a string without its end");
            }
            // Unsigned, or bytes from 0x80 up could be negative and be refused as control
            // characters.
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return out.size() <= limits_.string || fail("a string longer than the limit");
            }
            if (c < 0x20) {
                return fail("a control character in a string");
            }
            if (c == '\\') {
                ++at_;
                if (!escape(out)) {
                    return false;
                }
                continue;
            }
            const std::size_t length = c < 0x80 ? 1 : app::Utf8CharacterLength(s_, at_);
            // Besides refusing bad bytes, this keeps the loop moving: with a length of 0 the
            // position would stand still.
            if (length == 0) {
                return fail("a string that is not UTF-8");
            }
            out.append(s_.substr(at_, length));
            at_ += length;
        }
    }

    std::string_view s_;
    const JsonLimits& limits_;
    std::size_t at_ = 0;
    std::string error_;
};

} // namespace

JsonRead ReadJson(std::string_view text, const JsonLimits& limits) {
    return Reader(text, limits).read();
}

} // namespace thermavik::wall
