#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "platform/persistence/Predicate.h"

// Combination of query predicates, and date comparisons that never match a missing date.
namespace Predicate_MTAdditions {

// A null argument answers the receiver itself; else a new compound of [receiver, argument], nothing flattened.
pf::PredicateRef AND(const pf::PredicateRef& receiver, const pf::PredicateRef& predicate);
pf::PredicateRef OR(const pf::PredicateRef& receiver, const pf::PredicateRef& predicate);

pf::PredicateRef truePredicate();
pf::PredicateRef falsePredicate();

pf::PredicateRef predicateForDateKeyIsGreaterThanOrEqualToDate(const pf::String& key, const pf::Date&);
pf::PredicateRef predicateForDateKeyIsLessThanOrEqualToDate(const pf::String& key, const pf::Date&);
pf::PredicateRef predicateForDateKeyIsGreaterThanDate(const pf::String& key, const pf::Date&);
pf::PredicateRef predicateForDateKeyIsLessThanDate(const pf::String& key, const pf::Date&);

} // namespace Predicate_MTAdditions
