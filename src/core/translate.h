#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace thermavik::core {

// A text the program adds beyond the window's own, in the user's language: called with the
// text's context and its English source, both literals, so that the translation tools find
// every call named `translate`. The program hands in Qt's translations; without them the
// English stands.
using Translate = std::function<std::string(const char* context, const char* source)>;

std::string English(const char* context, const char* source);

// A pattern with "%1" to "%9" filled in from the arguments, as the translations write them
// wherever their language puts them.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace thermavik::core
