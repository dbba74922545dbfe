/*
 * Maps a model onto SQLite tables and turns predicate key paths into column expressions for them.
 * The naming functions are used both to create the schema and to query it, so changing a prefix
 * cuts existing stores off from new queries. A resolver stands for one entity under one table
 * alias; resolving a path through a to-one adds a join and continues in a child resolver.
 * Resolvers of one query level share a state holding the join text and the alias counter, so
 * joins() has to be read after the paths are resolved. Values compared with a resolved column go
 * through bindableValue, which uses the same storage forms as the columns.
 */
#include "platform/persistence/SQLSchema.h"

#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/ManagedObjectID.h"
#include "platform/persistence/ManagedObjectModel.h"
#include "platform/plist/PropertyList.h"

#include <array>
#include <cstdint>

namespace pf {

// Doubling embedded quotes keeps any name a single identifier: a"b becomes "a""b".
String SQLSchema::quoted(const String& identifier)
{
    return "\"" + identifier.replacing("\"", "\"\"") + "\"";
}

String SQLSchema::tableName(const EntityDescription& entity)
{
    return "ent_" + entity.name();
}

String SQLSchema::attributeColumn(const AttributeDescription& attribute)
{
    // The "a_" and "r_" prefixes keep an attribute and a relationship of the same table apart.
    return "a_" + attribute.name();
}

String SQLSchema::toOneColumn(const RelationshipDescription& relationship)
{
    return "r_" + relationship.name();
}

// Needs a relationship whose entity is already resolved; before the model is finalised entity() is
// null.
String SQLSchema::linkTableName(const RelationshipDescription& relationship)
{
    return "lnk_" + relationship.entity()->name() + "_" + relationship.name();
}

// Has to agree with storageValue: dates are REAL because they are stored as seconds, and binary
// and transformable values are BLOB because both are stored as bytes.
static const char* columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return "INTEGER";
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Date:
        return "REAL";
    default:
        return "BLOB";
    }
}

// Emits each table before its indexes, as SQLite needs the table to exist first, so the statements
// must run in the order returned. None says IF NOT EXISTS: running them where the tables are
// already present fails.
std::vector<String> SQLSchema::createStatements(const ManagedObjectModel& model)
{
    std::vector<String> statements;
    for (auto& entity : model.entities()) {
        String table = quoted(tableName(*entity));
        String create = "CREATE TABLE " + table + " (" + quoted(primaryKeyColumn()) + " INTEGER PRIMARY KEY, "
            + quoted(versionColumn()) + " INTEGER NOT NULL DEFAULT 1";
        for (auto& attribute : entity->attributes())
            create += ", " + quoted(attributeColumn(*attribute)) + " " + columnType(attribute->attributeType());
        for (auto& relationship : entity->relationships()) {
            if (!relationship->isToMany())
                create += ", " + quoted(toOneColumn(*relationship)) + " INTEGER";
        }
        statements.push_back(create + ")");
        for (auto& attribute : entity->attributes()) {
            if (attribute->isIndexed()) {
                statements.push_back("CREATE INDEX " + quoted("idx_" + entity->name() + "_" + attribute->name())
                    + " ON " + table + " (" + quoted(attributeColumn(*attribute)) + ")");
            }
        }
        for (auto& relationship : entity->relationships()) {
            if (!relationship->isToMany()) {
                // A to-one lives as a key column in the entity's own table; its index serves
                // lookups of the rows that point at a given object. The continue keeps it from
                // also getting a link table.
                statements.push_back("CREATE INDEX " + quoted("idx_" + entity->name() + "_" + relationship->name())
                    + " ON " + table + " (" + quoted(toOneColumn(*relationship)) + ")");
                continue;
            }
            String link = quoted(linkTableName(*relationship));
            statements.push_back("CREATE TABLE " + link + " (" + quoted(linkOwnerColumn()) + " INTEGER NOT NULL, "
                + quoted(linkTargetColumn()) + " INTEGER NOT NULL, " + quoted(linkPositionColumn())
                + " INTEGER NOT NULL)");
            // Owner first, then position: one owner's links can be read already in order from this
            // index. The target index below serves the opposite direction.
            statements.push_back("CREATE INDEX " + quoted("idx_" + linkTableName(*relationship) + "_owner") + " ON "
                + link + " (" + quoted(linkOwnerColumn()) + ", " + quoted(linkPositionColumn()) + ")");
            statements.push_back("CREATE INDEX " + quoted("idx_" + linkTableName(*relationship) + "_target") + " ON "
                + link + " (" + quoted(linkTargetColumn()) + ")");
        }
    }
    return statements;
}

// Three outcomes to tell apart: a converted value, an empty Value for null whatever the type, and
// std::nullopt when the value does not fit the attribute type.
std::optional<Value> SQLSchema::storageValue(const Value& value, AttributeType type)
{
    if (value.isNoneOrNull())
        return Value();
    switch (type) {
    case AttributeType::String:
        if (!value.isString())
            return std::nullopt;
        return value;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        if (!value.isNumber())
            return std::nullopt;
        // A floating-point value is not cut to an integer: "count < 2.5" bound as 2 would miss the
        // rows where count is 2.
        if (value.kind() == Value::Kind::Double)
            return value;
        return Value(value.int64Value());
    case AttributeType::Boolean:
        if (!value.isNumber())
            return std::nullopt;
        if (value.kind() == Value::Kind::Double)
            return value;
        return Value(static_cast<int64_t>(value.int64Value()));
    case AttributeType::Double:
    case AttributeType::Float:
        if (!value.isNumber())
            return std::nullopt;
        return Value(value.doubleValue());
    case AttributeType::Date:
        if (!value.isDate())
            return std::nullopt;
        return Value(value.dateValue().timeIntervalSinceReferenceDate());
    case AttributeType::Binary:
        if (!value.isData())
            return std::nullopt;
        return value;
    case AttributeType::Transformable: {
        // Stored as a binary property list; a value that cannot be written as one gives null data
        // and so std::nullopt.
        Data data = PropertyList::dataFromValue(value, PropertyList::Format::Binary);
        if (data.isNull())
            return std::nullopt;
        return Value(data);
    }
    default:
        return std::nullopt;
    }
}

// The root resolver owns alias t0, so the counter starts at 1. The store identifier is not set
// here, yet bindableValue compares object IDs with it, so it must be in place before objects are
// bound.
std::shared_ptr<SQLKeyPathResolver> SQLKeyPathResolver::create(const EntityDescription& entity)
{
    auto state = std::make_shared<QueryState>();
    state->nextAlias = std::make_shared<int>(1);
    return std::make_shared<SQLKeyPathResolver>(entity, "t0", state);
}

SQLKeyPathResolver::SQLKeyPathResolver(const EntityDescription& entity, String alias, std::shared_ptr<QueryState> state)
    : m_entity(&entity)
    , m_alias(std::move(alias))
    , m_state(std::move(state))
{
}

// Joins of this query level so far, in the order added. Paths behind a to-many collect theirs in
// the state of that reference's destination resolver.
String SQLKeyPathResolver::joins() const
{
    return m_state->joins;
}

static String column(const String& alias, const String& name)
{
    return alias + "." + SQLSchema::quoted(name);
}

// The quoted column of an attribute, which every translated comparison names: each thread keeps recent ones by
// attribute, checking the name before trusting one (a freed model's attribute may leave its address to another).
static const String& quotedAttributeColumn(const AttributeDescription& attribute)
{
    struct Entry {
        const AttributeDescription* attribute { nullptr };
        String name;
        String quoted;
    };
    constexpr size_t slots = 128;
    thread_local std::array<Entry, slots> entries;
    // The low four bits are dropped because aligned objects seldom differ there, and the mask
    // needs slots to be a power of two. Addresses 0x1230 and 0x1A30 both land in slot 35, and the
    // later one replaces the earlier.
    auto& entry = entries[(reinterpret_cast<uintptr_t>(&attribute) >> 4) & (slots - 1)];
    if (entry.attribute != &attribute || entry.name != attribute.name()) {
        entry.attribute = &attribute;
        entry.name = attribute.name();
        entry.quoted = SQLSchema::quoted(SQLSchema::attributeColumn(attribute));
    }
    // The reference is into the cache: a later call on this thread can overwrite it, so callers
    // copy the text at once.
    return entry.quoted;
}

// Each relationship is joined once per resolver, so "podcast.title" and "podcast.author" share one
// alias. The destination entity must be resolved; the callers check that.
std::shared_ptr<SQLKeyPathResolver> SQLKeyPathResolver::joinToOne(const RelationshipDescription& relationship)
{
    for (auto& [name, resolver] : m_toOneJoins) {
        if (name == relationship.name())
            return resolver;
    }
    auto* destination = relationship.destinationEntity();
    String alias = "t" + String::number((*m_state->nextAlias)++);
    // LEFT JOIN keeps rows whose to-one is null; an inner join would drop them even where another
    // branch of an OR accepts them. Appending at the end is right because the ON clause names
    // m_alias, whose own table is already placed.
    m_state->joins += " LEFT JOIN " + SQLSchema::quoted(SQLSchema::tableName(*destination)) + " AS " + alias + " ON "
        + column(alias, SQLSchema::primaryKeyColumn()) + " = " + column(m_alias, SQLSchema::toOneColumn(relationship));
    auto joined = std::make_shared<SQLKeyPathResolver>(*destination, alias, m_state);
    m_toOneJoins.emplace_back(relationship.name(), joined);
    return joined;
}

// Gives the column for a path that ends in an attribute or object, or std::nullopt if it is empty,
// unknown or crosses a to-many. From an episode, "podcast.title" splits into "podcast" and
// "title", joins the podcast table as t1 and yields t1."a_title".
std::optional<SQLValueReference> SQLKeyPathResolver::resolveValue(const String& keyPath)
{
    if (keyPath.isEmpty())
        return std::nullopt;
    if (keyPath == "SELF" || keyPath == "self")
        return SQLValueReference { SQLValueReference::Kind::Object, column(m_alias, SQLSchema::primaryKeyColumn()),
            AttributeType::Undefined, m_entity };
    Range dot = keyPath.find(".");
    if (dot.location == NotFound) {
        // The common case: an attribute of this entity, named by the key path itself.
        if (auto* attribute = m_entity->attribute(keyPath))
            return SQLValueReference { SQLValueReference::Kind::Attribute,
                m_alias + "." + quotedAttributeColumn(*attribute), attribute->attributeType(), nullptr };
    }
    String first = dot.location == NotFound ? keyPath : keyPath.substringTo(dot.location);
    if (auto* attribute = m_entity->attribute(first)) {
        if (dot.location != NotFound)
            return std::nullopt;
        return SQLValueReference { SQLValueReference::Kind::Attribute,
            column(m_alias, SQLSchema::attributeColumn(*attribute)), attribute->attributeType(), nullptr };
    }
    auto* relationship = m_entity->relationship(first);
    if (!relationship || relationship->isToMany() || !relationship->destinationEntity())
        return std::nullopt;
    // A path that ends at a to-one compares the key held in this row, so the destination table is
    // not joined.
    if (dot.location == NotFound)
        return SQLValueReference { SQLValueReference::Kind::Object,
            column(m_alias, SQLSchema::toOneColumn(*relationship)), AttributeType::Undefined,
            relationship->destinationEntity() };
    String rest = keyPath.substring(dot.location + 1);
    // "podcast.SELF" is the relationship's own column; no join needed.
    if (rest == "SELF" || rest == "self")
        return resolveValue(first);
    auto* destination = relationship->destinationEntity();
    // Checked before joining so that an unknown next name adds no join. A failure further along
    // can still leave an earlier join behind; matching on the primary key, it finds at most one
    // row and does not change the result set.
    if (!destination->hasProperty(rest.components(".")[0]) && rest.components(".")[0] != "SELF")
        return std::nullopt;
    auto joined = joinToOne(*relationship);
    return joined->resolveValue(rest);
}

// Finds the first to-many on the path and describes the tables of a subquery over it. To-one steps
// before it are joined in the current query; whatever follows it is returned unresolved in
// remainingKeyPath, null when nothing follows.
std::optional<SQLToManyReference> SQLKeyPathResolver::resolveToMany(const String& keyPath)
{
    if (keyPath.isEmpty())
        return std::nullopt;
    Range dot = keyPath.find(".");
    String first = dot.location == NotFound ? keyPath : keyPath.substringTo(dot.location);
    String rest = dot.location == NotFound ? String() : keyPath.substring(dot.location + 1);
    auto* relationship = m_entity->relationship(first);
    if (!relationship || !relationship->destinationEntity())
        return std::nullopt;
    if (!relationship->isToMany()) {
        if (rest.isNull())
            return std::nullopt;
        // Walk the to-one first (joined at this level), then look for the to-many beyond it.
        auto joined = joinToOne(*relationship);
        return joined->resolveToMany(rest);
    }
    auto* destination = relationship->destinationEntity();
    // Both aliases draw on the one counter, so on a fresh query they are l1 and t2.
    String link = "l" + String::number((*m_state->nextAlias)++);
    String target = "t" + String::number((*m_state->nextAlias)++);
    SQLToManyReference reference;
    reference.relationship = relationship;
    String linkTable = SQLSchema::quoted(SQLSchema::linkTableName(*relationship)) + " AS " + link;
    // Enough when no destination column is needed, since the link row already holds the target's
    // key.
    reference.linkOnlyFromClause = linkTable;
    reference.fromClause = linkTable + " JOIN " + SQLSchema::quoted(SQLSchema::tableName(*destination)) + " AS "
        + target + " ON " + column(target, SQLSchema::primaryKeyColumn()) + " = "
        + column(link, SQLSchema::linkTargetColumn());
    // Ties the subquery to the outer row through m_alias, so it is valid only where that alias is
    // in scope.
    reference.correlation
        = column(link, SQLSchema::linkOwnerColumn()) + " = " + column(m_alias, SQLSchema::primaryKeyColumn());
    // A separate join list, because joins beyond the to-many refer to the target alias, which
    // exists only inside the subquery. The counter is shared so that nested and outer aliases
    // never collide.
    auto state = std::make_shared<QueryState>();
    state->nextAlias = m_state->nextAlias;
    state->storeIdentifier = m_state->storeIdentifier;
    reference.destination = std::make_shared<SQLKeyPathResolver>(*destination, target, state);
    reference.remainingKeyPath = rest;
    return reference;
}

// Converts a constant for comparison with the referenced column. An object column takes a managed
// object or its ID and binds the primary key; std::nullopt means the value cannot be compared with
// this column at all, unlike the -1 below, which is a valid binding.
std::optional<Value> SQLKeyPathResolver::bindableValue(const Value& value, const SQLValueReference& reference) const
{
    if (reference.kind == SQLValueReference::Kind::Attribute)
        return SQLSchema::storageValue(value, reference.attributeType);
    if (value.isNoneOrNull())
        return Value();
    if (!value.isObject())
        return std::nullopt;
    ManagedObjectIDRef objectID;
    if (auto object = value.objectAs<ManagedObject>())
        objectID = object->objectID();
    else
        objectID = value.objectAs<ManagedObjectID>();
    if (!objectID)
        return std::nullopt;
    // An unsaved object or an object of another entity or store has no row here: -1 matches no key.
    if (objectID->isTemporaryID() || objectID->entityName() != reference.entity->name()
        || objectID->storeIdentifier() != m_state->storeIdentifier)
        return Value(static_cast<int64_t>(-1));
    return Value(objectID->primaryKey());
}

} // namespace pf
