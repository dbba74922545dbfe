#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/IndexPath.h"
#include "platform/persistence/FetchedResultsController.h"

#include <memory>
#include <optional>
#include <vector>

// What the show detail sections need of a fetched results controller. Made with initWithFetchRequest of the
// implementing class (request, context, section key path or null, cache name or null).
class MTFetchedResultsControllerProtocol {
public:
    virtual ~MTFetchedResultsControllerProtocol() = default;

    virtual bool performFetch(pf::ErrorRef* error = nullptr) = 0;
    virtual pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath&) const = 0;
    virtual std::optional<pf::IndexPath> indexPathForObject(const pf::ManagedObjectRef&) const = 0;
    virtual pf::FetchRequestRef fetchRequest() const = 0;
    virtual const std::vector<pf::String>& propertyKeys() const = 0;
    virtual void setPropertyKeys(const std::vector<pf::String>&) = 0;
    virtual std::shared_ptr<pf::ManagedObjectContext> managedObjectContext() const = 0;
    virtual std::optional<std::vector<pf::ManagedObjectRef>> fetchedObjects() const = 0;
    virtual std::shared_ptr<pf::FetchedResultsControllerDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<pf::FetchedResultsControllerDelegate>&) = 0;
};
