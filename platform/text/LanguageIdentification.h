#pragma once

#include "platform/foundation/String.h"

namespace pf {

// The most likely language of a text, as a language code ("en", "ar", "he", "ru", "zh"): the language ICU's likely
// subtags give for the script of the text's first strong (left-to-right or right-to-left) character. Null when the
// text has no strong character (digits, punctuation, white space) or its script names no language. Deterministic:
// it reads nothing but the text.
String likelyLanguage(const String& text);

} // namespace pf
