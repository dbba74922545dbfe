#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "podcasts/Classes/View Controllers/MTFetchedResultsControllerProtocol.h"

#include <unordered_map>

// Wraps one platform fetched results controller. With watched property keys it holds back update reports whose
// watched values did not change and delivers the rest of a batch together at its end (a batch left empty reaches
// the delegate not at all); without watched keys every report goes through at once and unchanged. Every report
// carries the wrapped controller. Used on the queue of its context; it takes no lock.
class MTFetchedResultsController : public pf::Object,
                                   public MTFetchedResultsControllerProtocol,
                                   public pf::FetchedResultsControllerDelegate {
public:
    static std::shared_ptr<MTFetchedResultsController> initWithFetchRequest(const pf::FetchRequestRef&,
        const std::shared_ptr<pf::ManagedObjectContext>&, const pf::String& sectionNameKeyPath = pf::String(),
        const pf::String& cacheName = pf::String());

    // Empties the watched-value cache, fetches, then records every fetched object's watched values.
    bool performFetch(pf::ErrorRef* error = nullptr) override;
    pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath& indexPath) const override
    {
        return m_frc->objectAtIndexPath(indexPath);
    }
    std::optional<pf::IndexPath> indexPathForObject(const pf::ManagedObjectRef& object) const override
    {
        return m_frc->indexPathForObject(object);
    }
    pf::FetchRequestRef fetchRequest() const override { return m_frc->fetchRequest(); }
    const std::vector<pf::String>& propertyKeys() const override { return m_propertyKeys; }
    // Replaces the keys only when they differ; the cache is not rebuilt.
    void setPropertyKeys(const std::vector<pf::String>&) override;
    std::shared_ptr<pf::ManagedObjectContext> managedObjectContext() const override
    {
        return m_frc->managedObjectContext();
    }
    std::optional<std::vector<pf::ManagedObjectRef>> fetchedObjects() const override { return m_frc->fetchedObjects(); }
    std::shared_ptr<pf::FetchedResultsControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<pf::FetchedResultsControllerDelegate>& delegate) override
    {
        m_delegate = delegate;
    }

    const pf::FetchedResultsControllerRef& frc() const { return m_frc; }

    // ---- Reports of the wrapped controller.
    void controllerWillChangeContent(pf::FetchedResultsController&) override;
    void controller(pf::FetchedResultsController&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType,
        const std::optional<pf::IndexPath>& newIndexPath) override;
    void controllerDidChangeContent(pf::FetchedResultsController&) override;

    pf::String className() const override { return "MTFetchedResultsController"; }

private:
    MTFetchedResultsController() = default;

    // The object's values for the watched keys, a missing one as the null marker.
    pf::Dictionary watchedValues(const pf::ManagedObject&) const;

    struct Change {
        pf::ManagedObjectRef object;
        std::optional<pf::IndexPath> indexPath;
        uint64_t type;
        std::optional<pf::IndexPath> newIndexPath;
    };

    pf::FetchedResultsControllerRef m_frc;
    std::unordered_map<pf::ManagedObjectIDRef, pf::Dictionary, pf::ManagedObjectIDHash, pf::ManagedObjectIDEqual>
        m_propertyCache;
    std::vector<Change> m_changes;
    std::vector<pf::String> m_propertyKeys;
    std::weak_ptr<pf::FetchedResultsControllerDelegate> m_delegate;
};
