#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/persistence/AttributeDescription.h"
#include "platform/persistence/Expression.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

enum class FetchRequestResultType : uint64_t {
    ManagedObject = 0,
    ManagedObjectID = 1,
    Dictionary = 2,
    Count = 4,
};

// One entry of propertiesToFetch or propertiesToGroupBy: a property of the entity by name, or a named expression
// (its value for each object; a "max:"/"min:"/"sum:"/"count:"/"average:" function over a key path aggregates over
// the objects of each group). The evaluated object itself with result type ObjectID gives the object's id.
struct PropertyToFetch {
    PropertyToFetch(const String& propertyName)
        : name(propertyName)
    {
    }
    PropertyToFetch(const char* propertyName)
        : name(propertyName)
    {
    }
    PropertyToFetch(const String& expressionName, ExpressionRef value, AttributeType resultType)
        : name(expressionName)
        , expression(std::move(value))
        , expressionResultType(resultType)
    {
    }

    String name;
    ExpressionRef expression;
    AttributeType expressionResultType { AttributeType::Undefined };
};

// What to fetch from a context: an entity's objects filtered, ordered and cut, answered as objects, object ids,
// dictionaries or a count.
class FetchRequest : public Object {
public:
    explicit FetchRequest(const String& entityName = String())
        : m_entityName(entityName)
    {
    }
    static std::shared_ptr<FetchRequest> fetchRequestWithEntityName(const String& entityName)
    {
        return std::make_shared<FetchRequest>(entityName);
    }

    const String& entityName() const { return m_entityName; }
    void setEntityName(const String& name) { m_entityName = name; }
    const PredicateRef& predicate() const { return m_predicate; }
    void setPredicate(PredicateRef predicate) { m_predicate = std::move(predicate); }
    const std::vector<SortDescriptor>& sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(std::vector<SortDescriptor> descriptors) { m_sortDescriptors = std::move(descriptors); }

    // 0: no limit.
    uint64_t fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(uint64_t limit) { m_fetchLimit = limit; }
    uint64_t fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(uint64_t offset) { m_fetchOffset = offset; }
    // Kept for callers; every fetch reads its rows in one pass.
    uint64_t fetchBatchSize() const { return m_fetchBatchSize; }
    void setFetchBatchSize(uint64_t size) { m_fetchBatchSize = size; }

    FetchRequestResultType resultType() const { return m_resultType; }
    void setResultType(FetchRequestResultType type) { m_resultType = type; }
    // Objects not registered before come back as faults (their values are loaded when first touched).
    bool returnsObjectsAsFaults() const { return m_returnsObjectsAsFaults; }
    void setReturnsObjectsAsFaults(bool value) { m_returnsObjectsAsFaults = value; }
    bool includesPropertyValues() const { return m_includesPropertyValues; }
    void setIncludesPropertyValues(bool value) { m_includesPropertyValues = value; }
    // Objects, ids and counts take the context's unsaved inserts, changes and deletes into account.
    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool value) { m_includesPendingChanges = value; }
    // Dictionaries only: identical dictionaries come back once.
    bool returnsDistinctResults() const { return m_returnsDistinctResults; }
    void setReturnsDistinctResults(bool value) { m_returnsDistinctResults = value; }

    // Dictionaries only; empty means every attribute.
    const std::vector<PropertyToFetch>& propertiesToFetch() const { return m_propertiesToFetch; }
    void setPropertiesToFetch(std::vector<PropertyToFetch> properties) { m_propertiesToFetch = std::move(properties); }
    const std::vector<PropertyToFetch>& propertiesToGroupBy() const { return m_propertiesToGroupBy; }
    void setPropertiesToGroupBy(std::vector<PropertyToFetch> properties)
    {
        m_propertiesToGroupBy = std::move(properties);
    }
    const std::vector<String>& relationshipKeyPathsForPrefetching() const { return m_prefetchKeyPaths; }
    void setRelationshipKeyPathsForPrefetching(std::vector<String> keyPaths)
    {
        m_prefetchKeyPaths = std::move(keyPaths);
    }

    String className() const override { return "FetchRequest"; }
    String description() const override;

private:
    String m_entityName;
    PredicateRef m_predicate;
    std::vector<SortDescriptor> m_sortDescriptors;
    uint64_t m_fetchLimit { 0 };
    uint64_t m_fetchOffset { 0 };
    uint64_t m_fetchBatchSize { 0 };
    FetchRequestResultType m_resultType { FetchRequestResultType::ManagedObject };
    bool m_returnsObjectsAsFaults { true };
    bool m_includesPropertyValues { true };
    bool m_includesPendingChanges { true };
    bool m_returnsDistinctResults { false };
    std::vector<PropertyToFetch> m_propertiesToFetch;
    std::vector<PropertyToFetch> m_propertiesToGroupBy;
    std::vector<String> m_prefetchKeyPaths;
};

using FetchRequestRef = std::shared_ptr<FetchRequest>;

} // namespace pf
