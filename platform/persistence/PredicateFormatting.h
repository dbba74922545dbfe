#pragma once

// Texts of predicate formats: literals and key paths written so that the parser reads them back.

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

namespace pf::PredicateFormatting {

String literal(const Value&);
// Components that are reserved words get the '#' escape.
String keyPath(const String&);
bool isReservedWord(const std::u16string&);

}
