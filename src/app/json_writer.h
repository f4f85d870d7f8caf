#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace thermavik::app {

// The length of the UTF-8 character that starts at byte `i` of `s`, or 0 where the bytes there
// form none (a stray continuation byte, a cut sequence, an overlong form, a surrogate, beyond
// U+10FFFF, or a byte below 0x80, which is a character of its own).
std::size_t Utf8CharacterLength(std::string_view s, std::size_t i);

// Appends `text` to `out` as a quoted JSON string. Whatever bytes the text holds, what is
// appended is valid UTF-8: a byte that starts no well-formed character (a chunk's raw bytes, a
// name from the environment or the command line in another encoding) is written as U+FFFD, and
// a control character as \u00xx.
void AppendJsonString(std::string& out, std::string_view text);

// The same, on its own.
std::string JsonString(std::string_view text);

// The longest text WriteJsonNumber gives.
inline constexpr std::size_t kLongestJsonNumber = 32;

// `v` as printf's %.<digits>g writes it; JSON has no infinity nor NaN, so those are null.
// Writes at `at`, which has room for kLongestJsonNumber characters, and gives the end.
char* WriteJsonNumber(char* at, double v, int digits);

// Writes JSON values one after another into a buffer it is given (which keeps its capacity from
// one text to the next), with the commas between them.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(&out) {}

    void key(std::string_view k) {
        string(k);
        *out_ += ':';
        fresh_ = true;
    }
    void string(std::string_view s) {
        comma();
        AppendJsonString(*out_, s);
    }
    void number(double v, int digits = 17) {
        comma();
        char buffer[kLongestJsonNumber];
        out_->append(buffer, WriteJsonNumber(buffer, v, digits));
    }
    void integer(long long v) {
        comma();
        char buffer[24];
        out_->append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
    }
    void boolean(bool b) {
        comma();
        *out_ += b ? "true" : "false";
    }
    void null() {
        comma();
        *out_ += "null";
    }
    // A value that is JSON text already.
    void verbatim(std::string_view json) {
        comma();
        out_->append(json);
    }
    void open(char bracket) {
        comma();
        *out_ += bracket;
        fresh_ = true;
    }
    void close(char bracket) {
        *out_ += bracket;
        fresh_ = false;
    }

    // The comma before the next value, if one is due, for a value written directly into
    // output().
    void separate() { comma(); }
    std::string& output() { return *out_; }
    // From here on the text goes into `out`.
    void redirect(std::string& out) { out_ = &out; }

private:
    void comma() {
        if (!fresh_) {
            *out_ += ',';
        }
        fresh_ = false;
    }
    std::string* out_;
    bool fresh_ = true;
};

} // namespace thermavik::app
