/*
 * Stands between a platform fetched results controller and a delegate, and filters the reports by
 * comparing snapshots of watched values. performFetch fills a cache keyed by object ID; each later
 * report compares with it or refreshes it, and is queued. The closing report of a batch replays
 * the queue to the delegate between one will-change and one did-change call. With no watched keys
 * the queue and the comparison are bypassed.
 */
#include "podcasts/Classes/View Controllers/MTFetchedResultsController.h"

std::shared_ptr<MTFetchedResultsController> MTFetchedResultsController::initWithFetchRequest(
    const pf::FetchRequestRef& request, const std::shared_ptr<pf::ManagedObjectContext>& context,
    const pf::String& sectionNameKeyPath, const pf::String& cacheName)
{
    std::shared_ptr<MTFetchedResultsController> controller(new MTFetchedResultsController);
    controller->m_frc = std::make_shared<pf::FetchedResultsController>(request, context, sectionNameKeyPath, cacheName);
    controller->m_frc->setDelegate(controller);
    return controller;
}

// Gives each watched key an entry even when the object has no value, so two snapshots taken with
// the same keys differ only by their values.
pf::Dictionary MTFetchedResultsController::watchedValues(const pf::ManagedObject& object) const
{
    pf::Dictionary values;
    for (const auto& key : m_propertyKeys) {
        pf::Value value = object.valueForKey(key);
        values.set(key, value.isNone() ? pf::Value::null() : value);
    }
    return values;
}

bool MTFetchedResultsController::performFetch(pf::ErrorRef* error)
{
    // Cleared before the fetch, so a failed fetch leaves no stale snapshots; an update for an
    // object without one counts as changed.
    m_propertyCache.clear();
    if (!m_frc->performFetch(error))
        return false;
    for (const auto& object : m_frc->fetchedObjects().value_or(std::vector<pf::ManagedObjectRef> {}))
        m_propertyCache[object->objectID()] = watchedValues(*object);
    return true;
}

// Snapshots taken under a different set of keys do not equal new ones, so the next update of such
// an object is delivered even if its values stayed the same.
void MTFetchedResultsController::setPropertyKeys(const std::vector<pf::String>& keys)
{
    if (keys != m_propertyKeys)
        m_propertyKeys = keys;
}

void MTFetchedResultsController::controllerWillChangeContent(pf::FetchedResultsController& controller)
{
    // Held back because it is not yet known whether anything in the batch will survive the filter;
    // controllerDidChangeContent sends it later.
    if (!m_propertyKeys.empty())
        return;
    if (auto delegate = m_delegate.lock())
        delegate->controllerWillChangeContent(controller);
}

void MTFetchedResultsController::controller(pf::FetchedResultsController& controller,
    const pf::ManagedObjectRef& object, const std::optional<pf::IndexPath>& indexPath,
    pf::FetchedResultsChangeType type, const std::optional<pf::IndexPath>& newIndexPath)
{
    if (m_propertyKeys.empty()) {
        if (auto delegate = m_delegate.lock())
            delegate->controller(controller, object, indexPath, type, newIndexPath);
        return;
    }
    switch (type) {
    case pf::FetchedResultsChangeType::Delete:
        m_propertyCache.erase(object->objectID());
        break;
    case pf::FetchedResultsChangeType::Update: {
        pf::Dictionary current = watchedValues(*object);
        auto cached = m_propertyCache.find(object->objectID());
        // Watching only a title cached as "A", an update that leaves it "A" returns here and is
        // never queued; one that makes it "B" is cached and queued.
        if (cached != m_propertyCache.end() && cached->second == current)
            return;
        m_propertyCache[object->objectID()] = std::move(current);
        break;
    }
    case pf::FetchedResultsChangeType::Insert:
    // A move is queued without comparison, since the position changed even if the watched values
    // did not.
    case pf::FetchedResultsChangeType::Move:
        m_propertyCache[object->objectID()] = watchedValues(*object);
        break;
    }
    m_changes.push_back({ object, indexPath, static_cast<uint64_t>(type), newIndexPath });
}

void MTFetchedResultsController::controllerDidChangeContent(pf::FetchedResultsController& controller)
{
    auto delegate = m_delegate.lock();
    if (m_propertyKeys.empty()) {
        if (delegate)
            delegate->controllerDidChangeContent(controller);
        return;
    }
    if (m_changes.empty())
        return;
    // The queue is emptied before the delegate is called, so a report that arrives during the
    // replay starts a fresh batch instead of changing the list being walked. The changes are
    // dropped when the delegate is gone, though the cache already reflects them.
    auto changes = std::move(m_changes);
    m_changes.clear();
    if (!delegate)
        return;
    delegate->controllerWillChangeContent(controller);
    for (const auto& change : changes) {
        delegate->controller(controller, change.object, change.indexPath,
            static_cast<pf::FetchedResultsChangeType>(change.type), change.newIndexPath);
    }
    delegate->controllerDidChangeContent(controller);
}
