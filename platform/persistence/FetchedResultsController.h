#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/ManagedObject.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pf {

class FetchedResultsController;
class ManagedObjectChanges;
class ManagedObjectContext;

enum class FetchedResultsChangeType : uint64_t {
    Insert = 1,
    Delete = 2,
    Move = 3,
    Update = 4,
};

// One section of the fetched objects: those sharing a value of the section key path.
class FetchedResultsSectionInfo {
public:
    FetchedResultsSectionInfo(const String& name, std::vector<ManagedObjectRef> objects)
        : m_name(name)
        , m_objects(std::move(objects))
    {
    }

    // The section key path's value as text; the empty string for none and without a section key path.
    const String& name() const { return m_name; }
    uint64_t numberOfObjects() const { return m_objects.size(); }
    const std::vector<ManagedObjectRef>& objects() const { return m_objects; }

private:
    friend class FetchedResultsController;
    String m_name;
    std::vector<ManagedObjectRef> m_objects;
};

// Reports of one batch of changes, between will-change and did-change. The positions follow the rules of a
// batch update: an old index path (delete, move, update) is a position before the batch, a new one (insert, move,
// update) a position after it. A consumer applies a batch by removing the deleted and moved objects (and deleted
// sections) at their old positions, highest first, then inserting sections and the inserted and moved objects at
// their new positions, lowest first.
class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;

    virtual void controllerWillChangeContent(FetchedResultsController&) { }
    // Section changes (insert or delete); the section index is old for a delete and new for an insert.
    virtual void controller(
        FetchedResultsController&, const FetchedResultsSectionInfo&, uint64_t sectionIndex, FetchedResultsChangeType)
    {
    }
    // Object changes: insert (new path only), delete (old path only), move and update (both).
    virtual void controller(FetchedResultsController&, const ManagedObjectRef&,
        const std::optional<IndexPath>& indexPath, FetchedResultsChangeType,
        const std::optional<IndexPath>& newIndexPath)
    {
    }
    virtual void controllerDidChangeContent(FetchedResultsController&) { }
};

// The objects of a fetch request in a context, split into sections, kept current as the context changes (its
// objects-did-change notifications, which saves and merges post), with a report to the delegate for every change.
// Use it on the context's queue.
class FetchedResultsController : public Object {
public:
    // sectionNameKeyPath null: one section. The request must answer managed objects; when sections are asked for,
    // its first sort descriptor must order by the section key path. cacheName is kept for callers only.
    FetchedResultsController(FetchRequestRef, std::shared_ptr<ManagedObjectContext>,
        const String& sectionNameKeyPath = String(), const String& cacheName = String());
    ~FetchedResultsController() override;

    // Changing the request (predicate, sort descriptors) takes effect at the next performFetch.
    const FetchRequestRef& fetchRequest() const { return m_fetchRequest; }
    const std::shared_ptr<ManagedObjectContext>& managedObjectContext() const { return m_context; }
    const String& sectionNameKeyPath() const { return m_sectionNameKeyPath; }
    const String& cacheName() const { return m_cacheName; }

    std::shared_ptr<FetchedResultsControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<FetchedResultsControllerDelegate>& delegate) { m_delegate = delegate; }

    // Runs the request and starts tracking changes. False with the error when the fetch fails; the previous
    // results then stay.
    bool performFetch(ErrorRef* error = nullptr);

    // std::nullopt before the first successful fetch.
    std::optional<std::vector<ManagedObjectRef>> fetchedObjects() const;
    const std::vector<FetchedResultsSectionInfo>& sections() const { return m_sections; }
    // Throws RangeException for a path outside the sections.
    ManagedObjectRef objectAtIndexPath(const IndexPath&) const;
    std::optional<IndexPath> indexPathForObject(const ManagedObjectRef&) const;

    // How many change notifications made the controller rebuild its results since it was made; a change that
    // concerns none of its request's objects is skipped without one.
    uint64_t contentRebuilds() const { return m_contentRebuilds; }

    String className() const override { return "FetchedResultsController"; }

private:
    void contextObjectsDidChange(const Notification&);
    bool changesConcernResults(const ManagedObjectChanges&);
    std::vector<FetchedResultsSectionInfo> sectionsFor(const std::vector<ManagedObjectRef>&) const;
    String sectionName(const ManagedObjectRef&) const;
    void setSections(std::vector<FetchedResultsSectionInfo>);

    FetchRequestRef m_fetchRequest;
    std::shared_ptr<ManagedObjectContext> m_context;
    String m_sectionNameKeyPath;
    String m_cacheName;
    std::weak_ptr<FetchedResultsControllerDelegate> m_delegate;
    bool m_hasFetched { false };
    std::vector<ManagedObjectRef> m_objects;
    std::vector<FetchedResultsSectionInfo> m_sections;
    std::unordered_map<const ManagedObject*, IndexPath> m_positions;
    NotificationCenter::Token m_observer;
    uint64_t m_contentRebuilds { 0 };
    // The keys the request's predicate reads, worked out again when the predicate is replaced.
    PredicateRef m_keysPredicate;
    std::optional<std::vector<String>> m_predicateKeys;
};

using FetchedResultsControllerRef = std::shared_ptr<FetchedResultsController>;

}
