#pragma once

// String operators shared by in-memory evaluation and the SQL functions the store registers, so both
// give the same answer.

#include "platform/foundation/String.h"
#include "platform/persistence/Predicate.h"

#include <optional>
#include <string>

namespace pf::PredicateStringMatching {

// The text as compared under the options: with [c] and/or [d] (and without [n]) canonically
// decomposed, case folded and/or stripped of combining marks, then recomposed; otherwise unchanged.
std::u16string folded(const std::u16string&, uint32_t options);
// Whether folded() changes anything under these options (it answers the text itself when not).
bool folds(uint32_t options);

// LIKE: '*' matches any run of characters, '?' one character, '\' makes the next character literal.
// Both operands are already folded. Linear in memory, at worst O(text × pattern) time.
bool like(const std::u16string& text, const std::u16string& pattern);

// MATCHES: the whole text matches the ICU regular expression. std::nullopt for an invalid pattern
// or one that runs out of its time budget.
std::optional<bool> matches(const std::u16string& text, const std::u16string& pattern, uint32_t options);
// Whether a pattern compiles; formats check constant patterns up front.
bool isValidPattern(const std::u16string& pattern);

// BEGINSWITH, ENDSWITH, CONTAINS, LIKE, MATCHES and string =, != between two strings under the options.
// std::nullopt for an operator this does not cover.
std::optional<bool> evaluate(PredicateOperatorType, uint32_t options, const String& left, const String& right);

}
