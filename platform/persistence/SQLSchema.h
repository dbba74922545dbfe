#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/persistence/AttributeDescription.h"

#include <memory>
#include <optional>
#include <vector>

namespace pf {

class EntityDescription;
class ManagedObjectModel;
class RelationshipDescription;

// How an object model lies in SQLite.
//
// - One table per entity, "ent_<Entity>", with the integer primary key "id_" (the object's key, the "p<key>" of its
//   URI) and the row version "ver_" (raised by every save that changes the row).
// - One column per attribute, "a_<attribute>": strings TEXT (UTF-8), booleans and integers INTEGER, float and double
//   REAL, dates REAL (seconds since 2001-01-01), binary and transformable BLOB; none is NULL.
// - One column per to-one relationship, "r_<relationship>": the destination's "id_", NULL when empty.
// - One link table per to-many relationship, "lnk_<Entity>_<relationship>" (owner, target, position): owner is the
//   source's "id_", target the destination's; position numbers the members from 0 (the order of an ordered
//   relationship; insertion order otherwise).
// - The metadata table "store_metadata" (one binary property list) and the key table "store_keys".
// Model names are identifiers (checked when the model is finalised), so no name needs escaping; they are quoted all
// the same.
class SQLSchema {
public:
    static String tableName(const EntityDescription&);
    static String attributeColumn(const AttributeDescription&);
    static String toOneColumn(const RelationshipDescription&);
    static String linkTableName(const RelationshipDescription&);
    static const char* primaryKeyColumn() { return "id_"; }
    static const char* versionColumn() { return "ver_"; }
    static const char* linkOwnerColumn() { return "owner"; }
    static const char* linkTargetColumn() { return "target"; }
    static const char* linkPositionColumn() { return "position"; }
    static const char* metadataTableName() { return "store_metadata"; }
    // The highest key handed out per entity, so that keys are never reused.
    static const char* keysTableName() { return "store_keys"; }
    // "name" with any '"' doubled.
    static String quoted(const String& identifier);

    // CREATE TABLE and CREATE INDEX statements for a new store.
    static std::vector<String> createStatements(const ManagedObjectModel&);

    // A value as SQLite binds it for a column of the type: dates as seconds, booleans as 0/1, transformables as a
    // binary property list; none for none (bound as NULL). std::nullopt when the value does not fit the type.
    static std::optional<Value> storageValue(const Value&, AttributeType);
};

// Where a key path of a predicate or sort descriptor lies in SQL, relative to a row alias. The fetch path builds the
// root resolver for the fetched entity (row alias "t0") and hands it to the predicate translator.
struct SQLValueReference {
    enum class Kind {
        Attribute, // an attribute's column
        Object, // an object's key: SELF, or a to-one relationship's column; compares with objects and object ids
    };
    Kind kind { Kind::Attribute };
    String expression; // e.g. t1."a_title" or t0."id_"
    AttributeType attributeType { AttributeType::Undefined }; // for Kind::Attribute
    const EntityDescription* entity { nullptr }; // for Kind::Object: the entity the key belongs to
};

class SQLKeyPathResolver;

// The first to-many segment of a key path ("episodes" in "episodes.title"), as a correlated sub-select:
//   EXISTS (SELECT 1 FROM <fromClause> WHERE <correlation> AND <condition on destination>)
// where destination resolves the rest of the key path against the destination row; the to-one joins that
// destination makes belong inside the sub-select, right after fromClause (destination->joins()). And
//   (SELECT COUNT(*) FROM <linkOnlyFromClause> WHERE <correlation>)
// counts the members (@count).
struct SQLToManyReference {
    const RelationshipDescription* relationship { nullptr };
    String fromClause; // e.g. "lnk_MTPodcast_episodes" AS l1 JOIN "ent_MTEpisode" AS t2 ON t2."id_" = l1."target"
    String linkOnlyFromClause; // e.g. "lnk_MTPodcast_episodes" AS l1
    String correlation; // e.g. l1."owner" = t0."id_"
    std::shared_ptr<SQLKeyPathResolver> destination; // resolves keys against t2
    String remainingKeyPath; // the key path after the to-many segment; null when the path ends there
};

// Resolves key paths against one row alias of one entity. Following to-one relationships adds LEFT JOINs, which
// the fetch path places in its FROM clause (joins()); aliases are unique within one query.
class SQLKeyPathResolver {
public:
    // The root resolver of a query over the entity (alias "t0").
    static std::shared_ptr<SQLKeyPathResolver> create(const EntityDescription&);

    const EntityDescription& entity() const { return *m_entity; }
    const String& alias() const { return m_alias; }

    // "SELF", an attribute, a to-one relationship, or a path of to-one relationships ending in either. std::nullopt
    // for unknown keys, to-many segments and collection operators.
    std::optional<SQLValueReference> resolveValue(const String& keyPath);
    // A path whose first segment after any to-one relationships is a to-many relationship. std::nullopt otherwise.
    std::optional<SQLToManyReference> resolveToMany(const String& keyPath);

    // A constant as bound against the reference: for Kind::Object, the key of a managed object or object id of the
    // reference's entity (-1, which matches no row, for an unsaved object or an object of another entity or store);
    // for Kind::Attribute, SQLSchema::storageValue. std::nullopt when the value cannot be compared in SQL.
    std::optional<Value> bindableValue(const Value&, const SQLValueReference&) const;

    // LEFT JOIN clauses needed by the key paths resolved so far, by this resolver and every resolver it created
    // for to-one paths (not those of to-many sub-selects, which join inside their own fromClause).
    String joins() const;

    // The store whose keys bindableValue accepts (its identifier); set by the fetch path.
    void setStoreIdentifier(const String& identifier) { m_state->storeIdentifier = identifier; }

    // Shared by the resolvers of one FROM level; the alias counter is shared by the whole query.
    struct QueryState {
        std::shared_ptr<int> nextAlias;
        String joins;
        String storeIdentifier;
    };
    SQLKeyPathResolver(const EntityDescription&, String alias, std::shared_ptr<QueryState>);

private:
    std::shared_ptr<SQLKeyPathResolver> joinToOne(const RelationshipDescription&);

    const EntityDescription* m_entity;
    String m_alias;
    std::shared_ptr<QueryState> m_state;
    // To-one joins already made from this alias, by relationship name, so a path is joined once.
    std::vector<std::pair<String, std::shared_ptr<SQLKeyPathResolver>>> m_toOneJoins;
};

} // namespace pf
