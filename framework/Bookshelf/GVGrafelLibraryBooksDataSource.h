#pragma once

#include "framework/Bookshelf/GVLibraryBooksDataSource.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/FetchedResultsController.h"
#include "platform/persistence/ManagedObjectContext.h"

#include <memory>

// The library's items from a fetched results controller over one entity of a main-queue context, sorted, filtered
// and sectioned as the delegate says. Nothing is fetched until the context and the entity name are set and the
// controller is first asked for; a change of the delegate's section key path takes effect at the next reloadData().
class GVGrafelLibraryBooksDataSource : public GVLibraryBooksDataSource, public pf::FetchedResultsControllerDelegate {
public:
    static std::shared_ptr<GVGrafelLibraryBooksDataSource> create()
    {
        return std::make_shared<GVGrafelLibraryBooksDataSource>();
    }
    ~GVGrafelLibraryBooksDataSource() override;

    // Setting these does not rebuild the controller.
    const pf::ManagedObjectContextRef& moc() const { return m_moc; }
    void setMoc(const pf::ManagedObjectContextRef& moc) { m_moc = moc; }
    const pf::String& entityName() const { return m_entityName; }
    void setEntityName(const pf::String& entityName) { m_entityName = entityName; }

    // Builds and fetches on first use; null (and any earlier controller let go) without a context.
    pf::FetchedResultsControllerRef fetchedResultsController();

    // Fetches again with the delegate's current predicate and sort order; a failed fetch is logged and the previous
    // results stay.
    void reloadData() override;
    uint64_t sectionsCount() override;
    // The existing controller's key path; builds nothing.
    pf::String currentSectionNameKeyPath() override;
    // 0 / std::nullopt / null for a negative section or one at or past sectionsCount().
    uint64_t numberOfObjectsInSection(int64_t section) override;
    std::optional<std::vector<pf::ManagedObjectRef>> objectsInSection(int64_t section) override;
    pf::String nameForSection(int64_t section) override;
    std::optional<std::vector<pf::ManagedObjectRef>> allObjects() override;
    // The controller's answers; a path outside the sections throws RangeException.
    pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath&) override;
    std::optional<pf::IndexPath> indexPathForObject(const pf::ManagedObjectRef&) override;

    static GVLibraryBooksChangeType _changeTypeForFetchChangeType(uint64_t type);

    // The controller's reports, passed on to the delegate.
    void controllerWillChangeContent(pf::FetchedResultsController&) override;
    void controller(pf::FetchedResultsController&, const pf::FetchedResultsSectionInfo&, uint64_t sectionIndex,
        pf::FetchedResultsChangeType) override;
    void controller(pf::FetchedResultsController&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType,
        const std::optional<pf::IndexPath>& newIndexPath) override;
    void controllerDidChangeContent(pf::FetchedResultsController&) override;

    pf::String className() const override { return "GVGrafelLibraryBooksDataSource"; }

private:
    void _initializeFetchedResultsController();
    void _releaseFetchedResultsController();
    const pf::FetchedResultsSectionInfo* sectionAt(int64_t section);
    std::vector<pf::SortDescriptor> sortDescriptors();
    pf::PredicateRef predicate();
    pf::String sectionNameKeyPathOfDelegate();

    pf::ManagedObjectContextRef m_moc;
    pf::String m_entityName;
    pf::FetchedResultsControllerRef m_fetchedResultsController;
    pf::FetchRequestRef m_fetchRequest;
};
