#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/AttributeDescription.h"
#include "platform/persistence/Predicate.h"

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace pf {

class SQLKeyPathResolver;

// A predicate as a WHERE condition of the store, plus what SQL cannot express.
struct PredicateSQLTranslation {
    // SQL with one "?" per binding; "1" when the whole predicate is left to residual (or is true). The text is
    // made only of the model's quoted names, fixed operators and placeholders: no text of a format or an argument
    // ever reaches it.
    String whereClause { "1" };
    // Storage values (SQLSchema::storageValue) for the placeholders, in order; none binds NULL.
    std::vector<Value> bindings;
    // The conjuncts that could not be translated, for the store to apply in memory to the rows that whereClause
    // selects (before any limit or offset); null when SQL expresses the whole predicate.
    PredicateRef residual;
};

namespace PredicateSQL {

    // Most bindings one translation uses; larger IN lists are left to the residual.
    inline constexpr size_t maximumBindings = 30000;

    // Translates a predicate (null: everything) against the resolver of the fetched entity. Its to-one joins are added
    // to the resolver (joins()), which the fetch path places in its FROM clause after this call.
    PredicateSQLTranslation translate(const PredicateRef&, SQLKeyPathResolver&);

    // A translation kept for every predicate of one shape: the shape is what the text of a translation depends on
    // (the predicate's structure, operators, options, key paths and the kinds of its constants), so predicates that
    // differ only in their constants' values share it and only bind other values.
    struct ReusableTranslation {
        String whereClause;
        // The column type of each comparison of a key path with a constant, in the order of their bindings.
        std::vector<AttributeType> columnTypes;
    };

    // Appends the predicate's shape to key; false (key left partly written) when its translation is not one kept
    // for reuse: only direct comparisons of plain attributes or constants with single constants are.
    bool appendShape(const Predicate&, std::string& key);
    // The translation to keep for the predicate's shape, when the predicate's own translation (made by translate
    // with the same resolver) is whole and its bindings are what bindingsFor makes of its constants.
    std::optional<ReusableTranslation> reusableTranslation(
        const Predicate&, const PredicateSQLTranslation&, SQLKeyPathResolver&);
    // The bindings of a predicate of the reusable translation's shape; nullopt when they cannot be made.
    std::optional<std::vector<Value>> bindingsFor(const Predicate&, const ReusableTranslation&);

    // Registers the SQL functions translated conditions call (string operators with options, LIKE, MATCHES, and
    // comparisons with folding, all evaluated exactly as in memory). Call once per connection before running
    // translated SQL. False when SQLite refused.
    bool registerFunctions(sqlite3*);

}

}
