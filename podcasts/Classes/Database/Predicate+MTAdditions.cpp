/*
 * Builds query predicates for callers to hand to a fetch: compounds of two, constant ones, and
 * comparisons of a date property with a given date. Nothing is evaluated here.
 */
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"

namespace Predicate_MTAdditions {

pf::PredicateRef AND(const pf::PredicateRef& receiver, const pf::PredicateRef& predicate)
{
    // Lets a caller pass an optional filter without testing it first; a missing one leaves the
    // receiver's conditions as they are.
    if (!predicate)
        return receiver;
    return pf::Predicate::andPredicate({ receiver, predicate });
}

pf::PredicateRef OR(const pf::PredicateRef& receiver, const pf::PredicateRef& predicate)
{
    if (!predicate)
        return receiver;
    return pf::Predicate::orPredicate({ receiver, predicate });
}

pf::PredicateRef truePredicate()
{
    return pf::Predicate::withFormat("TRUEPREDICATE");
}

pf::PredicateRef falsePredicate()
{
    return pf::Predicate::withFormat("FALSEPREDICATE");
}

pf::PredicateRef predicateForDateKeyIsGreaterThanOrEqualToDate(const pf::String& key, const pf::Date& date)
{
    // The key is passed twice because each %K takes an argument of its own.
    return pf::Predicate::withFormat("%K != NULL AND %K >= %@", key, key, date);
}

pf::PredicateRef predicateForDateKeyIsLessThanOrEqualToDate(const pf::String& key, const pf::Date& date)
{
    return pf::Predicate::withFormat("%K != NULL AND %K <= %@", key, key, date);
}

pf::PredicateRef predicateForDateKeyIsGreaterThanDate(const pf::String& key, const pf::Date& date)
{
    return pf::Predicate::withFormat("%K != NULL AND %K > %@", key, key, date);
}

pf::PredicateRef predicateForDateKeyIsLessThanDate(const pf::String& key, const pf::Date& date)
{
    // Strict, so the given date itself is left out; paired with the greater-than-or-equal form it
    // splits dates without overlap.
    return pf::Predicate::withFormat("%K != NULL AND %K < %@", key, key, date);
}

} // namespace Predicate_MTAdditions
