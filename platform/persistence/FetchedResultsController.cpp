#include "platform/persistence/FetchedResultsController.h"

#include "platform/foundation/Exception.h"
#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectChanges.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/SortDescriptor.h"
#include "platform/runtime/KeyValueCoding.h"

#include <algorithm>
#include <unordered_set>

namespace pf {

FetchedResultsController::FetchedResultsController(FetchRequestRef request,
    std::shared_ptr<ManagedObjectContext> context, const String& sectionNameKeyPath, const String& cacheName)
    : m_fetchRequest(std::move(request))
    , m_context(std::move(context))
    , m_sectionNameKeyPath(sectionNameKeyPath)
    , m_cacheName(cacheName)
{
    PF_ASSERT_PARAM(m_fetchRequest);
    PF_ASSERT_PARAM(m_context);
}

FetchedResultsController::~FetchedResultsController()
{
    if (m_observer)
        NotificationCenter::defaultCenter()->removeObserver(m_observer);
}

String FetchedResultsController::sectionName(const ManagedObjectRef& object) const
{
    if (m_sectionNameKeyPath.isEmpty())
        return "";
    Value value = valueForKeyPath(Value(object), m_sectionNameKeyPath);
    if (value.isNoneOrNull())
        return "";
    return value.isString() ? value.stringValue() : value.description();
}

std::vector<FetchedResultsSectionInfo> FetchedResultsController::sectionsFor(
    const std::vector<ManagedObjectRef>& objects) const
{
    std::vector<FetchedResultsSectionInfo> sections;
    std::unordered_map<String, size_t> indexByName;
    for (auto& object : objects) {
        String name = sectionName(object);
        auto found = indexByName.find(name);
        if (found == indexByName.end()) {
            found = indexByName.emplace(name, sections.size()).first;
            sections.emplace_back(name, std::vector<ManagedObjectRef> {});
        }
        sections[found->second].m_objects.push_back(object);
    }
    return sections;
}

void FetchedResultsController::setSections(std::vector<FetchedResultsSectionInfo> sections)
{
    m_sections = std::move(sections);
    m_objects.clear();
    m_positions.clear();
    for (uint64_t section = 0; section < m_sections.size(); ++section) {
        auto& objects = m_sections[section].m_objects;
        for (uint64_t row = 0; row < objects.size(); ++row) {
            m_objects.push_back(objects[row]);
            m_positions[objects[row].get()] = IndexPath::forRow(row, section);
        }
    }
}

bool FetchedResultsController::performFetch(ErrorRef* error)
{
    auto results = m_context->executeFetchRequest(*m_fetchRequest, error);
    if (!results)
        return false;
    std::vector<ManagedObjectRef> objects;
    for (auto& value : *results) {
        if (auto object = value.objectAs<ManagedObject>())
            objects.push_back(std::move(object));
    }
    setSections(sectionsFor(objects));
    m_hasFetched = true;
    if (!m_observer) {
        m_observer = NotificationCenter::defaultCenter()->addObserver(ManagedObjectContextObjectsDidChangeNotification,
            m_context, nullptr, [weak = weak_from_this()](const Notification& notification) {
                // The change may be posted on another thread while the controller's owner lets it go: the
                // controller stays alive for the call, or the call is skipped once it is on its way out.
                if (auto self = std::static_pointer_cast<FetchedResultsController>(weak.lock()))
                    self->contextObjectsDidChange(notification);
            });
    }
    return true;
}

std::optional<std::vector<ManagedObjectRef>> FetchedResultsController::fetchedObjects() const
{
    if (!m_hasFetched)
        return std::nullopt;
    return m_objects;
}

ManagedObjectRef FetchedResultsController::objectAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.length() < 2 || indexPath.section() >= m_sections.size()
        || indexPath.row() >= m_sections[indexPath.section()].numberOfObjects())
        Exception::raise(RangeException, String("no object at index path ") + indexPath.description());
    return m_sections[indexPath.section()].objects()[indexPath.row()];
}

std::optional<IndexPath> FetchedResultsController::indexPathForObject(const ManagedObjectRef& object) const
{
    auto found = m_positions.find(object.get());
    if (found == m_positions.end())
        return std::nullopt;
    return found->second;
}

namespace {

    // Indexes (into sequence) of the strictly increasing subsequence of greatest total weight. The values are
    // distinct and below limit. A Fenwick tree of prefix maxima keeps it O(n log n).
    std::vector<size_t> heaviestIncreasing(
        const std::vector<uint64_t>& sequence, const std::vector<uint64_t>& weights, uint64_t limit)
    {
        struct Best {
            uint64_t weight { 0 };
            size_t index { SIZE_MAX };
        };
        std::vector<Best> tree(limit + 1);
        std::vector<size_t> previous(sequence.size(), SIZE_MAX);
        Best overall;
        for (size_t i = 0; i < sequence.size(); ++i) {
            Best before;
            for (uint64_t position = sequence[i]; position > 0; position -= position & (~position + 1)) {
                if (tree[position].weight > before.weight)
                    before = tree[position];
            }
            Best here { before.weight + weights[i], i };
            previous[i] = before.index;
            for (uint64_t position = sequence[i] + 1; position <= limit; position += position & (~position + 1)) {
                if (here.weight > tree[position].weight)
                    tree[position] = here;
            }
            if (here.weight > overall.weight)
                overall = here;
        }
        std::vector<size_t> result;
        for (size_t i = overall.index; i != SIZE_MAX; i = previous[i])
            result.push_back(i);
        std::reverse(result.begin(), result.end());
        return result;
    }

    struct ObjectChange {
        ManagedObjectRef object;
        std::optional<IndexPath> indexPath;
        FetchedResultsChangeType type;
        std::optional<IndexPath> newIndexPath;
    };

}

namespace {

    // The first key of every key path the predicate reads: a change of one of them is what may change its verdict.
    std::optional<std::vector<String>> keysReadBy(const PredicateRef& predicate)
    {
        if (!predicate)
            return std::vector<String> {};
        auto paths = predicate->keyPathsRead();
        if (!paths)
            return std::nullopt;
        std::vector<String> keys;
        for (const auto& path : *paths) {
            Range dot = path.find(".");
            keys.push_back(dot.found() ? path.substringTo(dot.location) : path);
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

}

namespace {

    ManagedObjectRef objectRef(const ManagedObject* object)
    {
        return std::static_pointer_cast<ManagedObject>(const_cast<ManagedObject*>(object)->shared_from_this());
    }

}

bool FetchedResultsController::changesConcernResults(const ManagedObjectChanges& changes)
{
    const auto& predicate = m_fetchRequest->predicate();
    if (!m_keysPredicate || m_keysPredicate != predicate) {
        m_keysPredicate = predicate;
        m_predicateKeys = keysReadBy(predicate);
    }
    const String& entityName = m_fetchRequest->entityName();
    const auto& updated = changes.updated(entityName);
    const auto& deleted = changes.deleted();
    // A result deleted or updated (which may move or leave it): whichever side is smaller is walked.
    if (m_objects.size() <= updated.size() + deleted.size()) {
        for (const auto& object : m_objects) {
            if (changes.isUpdated(object.get()) || changes.isDeleted(object.get()) || object->isDeleted())
                return true;
        }
    } else {
        for (const auto* list : { &updated, &deleted }) {
            for (const auto* object : *list) {
                if (m_positions.count(object))
                    return true;
            }
        }
    }
    auto entering = [&](const ManagedObject* object) {
        return !object->isDeleted() && !changes.isDeleted(object) && !m_positions.count(object)
            && (!predicate || predicate->evaluate(Value(objectRef(object))));
    };
    for (const auto* object : changes.inserted(entityName)) {
        if (entering(object))
            return true;
    }
    // An object outside the results enters only through a change of a key its predicate reads, unless the results
    // are cut to a limit, which a change of any sort key can cross.
    static const std::optional<std::vector<String>> everyKey;
    bool enters = false;
    changes.forEachUpdatedTouching(
        entityName, m_fetchRequest->fetchLimit() ? everyKey : m_predicateKeys, [&](const ManagedObject* object) {
            enters = entering(object);
            return !enters;
        });
    return enters;
}

void FetchedResultsController::contextObjectsDidChange(const Notification& notification)
{
    if (!m_hasFetched)
        return;
    // A change that inserts, deletes or updates none of this request's objects leaves the results as they are.
    auto changes = ManagedObjectChanges::of(notification);
    if (!changesConcernResults(*changes))
        return;
    ++m_contentRebuilds;
    // Of the change, only what can concern the results: the entity's inserts, the results deleted or updated, and
    // the updates that may bring an object in. The rest of a large change is not walked again by every controller.
    const String& entityName = m_fetchRequest->entityName();
    std::vector<ManagedObjectRef> inserted, updated, deleted;
    for (const auto* object : changes->inserted(entityName))
        inserted.push_back(objectRef(object));
    for (const auto& object : m_objects) {
        if (changes->isDeleted(object.get()))
            deleted.push_back(object);
        else if (changes->isUpdated(object.get()))
            updated.push_back(object);
    }
    changes->forEachUpdatedTouching(
        entityName, m_fetchRequest->fetchLimit() ? std::nullopt : m_predicateKeys, [&](const ManagedObject* object) {
            if (!m_positions.count(object))
                updated.push_back(objectRef(object));
            return true;
        });

    std::unordered_set<const ManagedObject*> removed;
    for (auto& object : deleted)
        removed.insert(object.get());
    std::unordered_set<const ManagedObject*> updatedSet;
    for (auto& object : updated)
        updatedSet.insert(object.get());

    // The new results: the old ones without deleted objects, with every inserted or updated object of the entity
    // tested against the predicate again, then sorted (stably, so equal keys keep their old order).
    std::vector<ManagedObjectRef> candidates;
    std::unordered_set<const ManagedObject*> included;
    for (auto& object : m_objects) {
        if (!removed.count(object.get()) && !object->isDeleted()) {
            candidates.push_back(object);
            included.insert(object.get());
        }
    }
    const auto& predicate = m_fetchRequest->predicate();
    auto consider = [&](const ManagedObjectRef& object) {
        if (removed.count(object.get()) || object->isDeleted()
            || object->entity().name() != m_fetchRequest->entityName())
            return;
        bool matches = !predicate || predicate->evaluate(Value(object));
        bool present = included.count(object.get());
        if (matches && !present) {
            candidates.push_back(object);
            included.insert(object.get());
        } else if (!matches && present) {
            candidates.erase(std::find(candidates.begin(), candidates.end(), object));
            included.erase(object.get());
        }
    };
    for (auto& object : inserted)
        consider(object);
    for (auto& object : updated)
        consider(object);

    // Sorting reads every candidate: results turned back into faults are read again together, not one by one.
    if (!m_fetchRequest->sortDescriptors().empty())
        m_context->fulfillFaults(candidates);
    std::vector<Value> values(candidates.begin(), candidates.end());
    SortDescriptor::sort(values, m_fetchRequest->sortDescriptors());
    std::vector<ManagedObjectRef> sorted;
    for (auto& value : values)
        sorted.push_back(value.objectAs<ManagedObject>());
    if (m_fetchRequest->fetchLimit() && sorted.size() > m_fetchRequest->fetchLimit())
        sorted.resize(m_fetchRequest->fetchLimit());

    auto oldSections = std::move(m_sections);
    auto oldPositions = std::move(m_positions);
    auto oldObjects = std::move(m_objects);
    setSections(sectionsFor(sorted));

    // Sections by name.
    std::unordered_map<String, size_t> oldSectionIndex, newSectionIndex;
    for (size_t i = 0; i < oldSections.size(); ++i)
        oldSectionIndex[oldSections[i].name()] = i;
    for (size_t i = 0; i < m_sections.size(); ++i)
        newSectionIndex[m_sections[i].name()] = i;
    std::vector<std::pair<size_t, FetchedResultsChangeType>> sectionChanges;
    for (size_t i = oldSections.size(); i-- > 0;) {
        if (!newSectionIndex.count(oldSections[i].name()))
            sectionChanges.push_back({ i, FetchedResultsChangeType::Delete });
    }
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (!oldSectionIndex.count(m_sections[i].name()))
            sectionChanges.push_back({ i, FetchedResultsChangeType::Insert });
    }

    // Objects present before and after keep their place when they stay in their section and in the relative
    // order of the others that keep theirs; the rest are moves. Objects that did not change always keep their
    // place (their order among themselves cannot change), so the moves are the changed objects that moved.
    std::vector<ObjectChange> deletes, moves, inserts, updates;
    std::unordered_map<const ManagedObject*, uint64_t> oldFlatIndex;
    for (uint64_t i = 0; i < oldObjects.size(); ++i)
        oldFlatIndex[oldObjects[i].get()] = i;
    std::vector<const ManagedObject*> common;
    std::vector<uint64_t> commonOldIndexes;
    std::vector<uint64_t> weights;
    for (auto& object : m_objects) {
        auto found = oldFlatIndex.find(object.get());
        if (found == oldFlatIndex.end()) {
            inserts.push_back({ object, std::nullopt, FetchedResultsChangeType::Insert, m_positions[object.get()] });
            continue;
        }
        const IndexPath& before = oldPositions[object.get()];
        if (oldSections[before.section()].name() != m_sections[m_positions[object.get()].section()].name())
            continue; // changed section: a move
        common.push_back(object.get());
        commonOldIndexes.push_back(found->second);
        weights.push_back(updatedSet.count(object.get()) ? 1 : updatedSet.size() + 1);
    }
    std::unordered_set<const ManagedObject*> stationary;
    for (size_t index : heaviestIncreasing(commonOldIndexes, weights, oldObjects.size()))
        stationary.insert(common[index]);
    for (auto& object : oldObjects) {
        auto now = m_positions.find(object.get());
        if (now == m_positions.end())
            deletes.push_back({ object, oldPositions[object.get()], FetchedResultsChangeType::Delete, std::nullopt });
        else if (!stationary.count(object.get()))
            moves.push_back({ object, oldPositions[object.get()], FetchedResultsChangeType::Move, now->second });
        else if (updatedSet.count(object.get()))
            updates.push_back({ object, oldPositions[object.get()], FetchedResultsChangeType::Update, now->second });
    }
    std::reverse(deletes.begin(), deletes.end());

    if (sectionChanges.empty() && deletes.empty() && moves.empty() && inserts.empty() && updates.empty())
        return;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // Keep this controller alive through the reports, which may drop the last outside reference.
    auto protect = weak_from_this().lock();
    delegate->controllerWillChangeContent(*this);
    for (auto& [index, type] : sectionChanges) {
        const auto& info = type == FetchedResultsChangeType::Delete ? oldSections[index] : m_sections[index];
        delegate->controller(*this, info, index, type);
    }
    for (auto* list : { &deletes, &moves, &inserts, &updates }) {
        for (auto& change : *list)
            delegate->controller(*this, change.object, change.indexPath, change.type, change.newIndexPath);
    }
    delegate->controllerDidChangeContent(*this);
}

}
