#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/Predicate.h"

#include <vector>

namespace pf::PredicateParser {

// Parses a predicate format (see Predicate.h), substituting the arguments in order. Raises
// InvalidArgumentException for a malformed format, a missing argument, an argument of the wrong kind for
// its specifier, or unused text.
PredicateRef parse(const String& format, const std::vector<Value>& arguments);

}
