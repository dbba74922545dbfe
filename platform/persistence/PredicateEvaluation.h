#pragma once

// The comparison rules of predicates, shared by in-memory evaluation and the SQL functions of the store.

#include "platform/foundation/Value.h"
#include "platform/persistence/Predicate.h"

#include <optional>

namespace pf::PredicateEvaluation {

// One comparison of two operand values. The rules:
// - none and the null marker are equal to each other and to nothing else; ordering with either is false;
// - numbers and booleans compare by numeric value; a date compares with a date, or with a number as its
//   seconds since the reference date (as the store keeps dates);
// - strings compare by Unicode code point, after folding under [c]/[d]; other kinds are unequal and unordered;
// - managed objects and object ids compare by object id;
// - IN: the left value is an element of the right collection, or a substring of the right string;
//   CONTAINS: the reverse; LIKE, MATCHES, BEGINSWITH, ENDSWITH: strings only.
bool compare(PredicateOperatorType, uint32_t options, const Value& left, const Value& right);

// The elements of a collection value, or the value alone (none: no elements).
std::vector<Value> elements(const Value&);

}
