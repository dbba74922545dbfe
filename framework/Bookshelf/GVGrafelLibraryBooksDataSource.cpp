/*
 * Serves library items by keeping one fetched results controller and refetching or rebuilding it
 * when asked. Queries for sections and objects go through fetchedResultsController(), which builds
 * and fetches on first use, so even asking for a count can run a fetch. The delegate supplies the
 * sort order, predicate and section key path at each build and reload, and the controller's change
 * reports travel back to that delegate. The context and entity name must be set before the first
 * query, because a controller that already exists keeps the ones it was made with.
 */
#include "framework/Bookshelf/GVGrafelLibraryBooksDataSource.h"

#include "platform/log/Log.h"

GVGrafelLibraryBooksDataSource::~GVGrafelLibraryBooksDataSource()
{
    // A caller may still hold the controller it was given, so its delegate is cleared here and not
    // left to the controller's own end.
    _releaseFetchedResultsController();
}

pf::FetchedResultsControllerRef GVGrafelLibraryBooksDataSource::fetchedResultsController()
{
    if (!m_moc) {
        // Once the context is taken away, the next request also drops the controller built on it.
        _releaseFetchedResultsController();
        return nullptr;
    }
    if (!m_fetchedResultsController) {
        _initializeFetchedResultsController();
        // Initialising only makes the controller; this is its first fetch. With an empty entity
        // name both calls do nothing, null is returned and the next request tries again.
        reloadData();
    }
    return m_fetchedResultsController;
}

void GVGrafelLibraryBooksDataSource::_initializeFetchedResultsController()
{
    if (!m_moc || m_entityName.isEmpty())
        return;
    // The request is kept in a member so that reloadData() can change its predicate and sort order
    // without making a new controller.
    m_fetchRequest = pf::FetchRequest::fetchRequestWithEntityName(m_entityName);
    m_fetchRequest->setSortDescriptors(sortDescriptors());
    m_fetchRequest->setPredicate(predicate());
    pf::String sectionNameKeyPath = sectionNameKeyPathOfDelegate();
    m_fetchedResultsController
        = std::make_shared<pf::FetchedResultsController>(m_fetchRequest, m_moc, sectionNameKeyPath, pf::String());
    // The controller holds its delegate weakly; this shares the data source's own count.
    m_fetchedResultsController->setDelegate(std::shared_ptr<pf::FetchedResultsControllerDelegate>(
        shared_from_this(), static_cast<pf::FetchedResultsControllerDelegate*>(this)));
}

// Without a delegate the fetch is of every item, unsorted, in one section.
std::vector<pf::SortDescriptor> GVGrafelLibraryBooksDataSource::sortDescriptors()
{
    auto delegate = this->delegate();
    return delegate ? delegate->sortDescriptorsForDataSource(*this) : std::vector<pf::SortDescriptor>();
}

pf::PredicateRef GVGrafelLibraryBooksDataSource::predicate()
{
    auto delegate = this->delegate();
    return delegate ? delegate->predicateForDataSource(*this) : nullptr;
}

pf::String GVGrafelLibraryBooksDataSource::sectionNameKeyPathOfDelegate()
{
    auto delegate = this->delegate();
    return delegate ? delegate->sectionNameKeyPathForDataSource(*this) : pf::String();
}

void GVGrafelLibraryBooksDataSource::_releaseFetchedResultsController()
{
    if (m_fetchedResultsController)
        m_fetchedResultsController->setDelegate(nullptr);
    m_fetchedResultsController = nullptr;
    m_fetchRequest = nullptr;
}

void GVGrafelLibraryBooksDataSource::reloadData()
{
    if (!m_fetchedResultsController || m_entityName.isEmpty())
        return;
    // Sectioning is fixed when a controller is made, so a new key path needs a new controller.
    pf::String sectionNameKeyPath = sectionNameKeyPathOfDelegate();
    pf::String current = m_fetchedResultsController->sectionNameKeyPath();
    // Two null key paths count as equal, so an unsectioned list keeps its controller. Going from
    // null to a key path, or from one path to another, rebuilds it.
    if ((!sectionNameKeyPath.isNull() || !current.isNull()) && sectionNameKeyPath != current) {
        _releaseFetchedResultsController();
        _initializeFetchedResultsController();
        // The release also cleared the fetch request, and without a context no new one is made;
        // going on would use a null request.
        if (!m_fetchedResultsController)
            return;
    }
    // After a rebuild these repeat what was just set; for a controller that was kept, they are
    // what brings in the delegate's current choices.
    m_fetchRequest->setPredicate(predicate());
    m_fetchRequest->setSortDescriptors(sortDescriptors());
    pf::ErrorRef error;
    if (!m_fetchedResultsController->performFetch(&error)) {
        pf::Log().log("Unresolved error %@, %@", error ? error->description() : pf::String("(null)"),
            error ? error->userInfo().description() : pf::String("(null)"));
    }
}

uint64_t GVGrafelLibraryBooksDataSource::sectionsCount()
{
    auto controller = fetchedResultsController();
    return controller ? controller->sections().size() : 0;
}

pf::String GVGrafelLibraryBooksDataSource::currentSectionNameKeyPath()
{
    return m_fetchedResultsController ? m_fetchedResultsController->sectionNameKeyPath() : pf::String();
}

const pf::FetchedResultsSectionInfo* GVGrafelLibraryBooksDataSource::sectionAt(int64_t section)
{
    // sectionsCount() may build the controller. When there is none it returns 0, so every index is
    // rejected here and the member can be used below without a null test. With three sections, 0
    // to 2 pass.
    if (section < 0 || static_cast<uint64_t>(section) >= sectionsCount())
        return nullptr;
    // The pointer leads into the controller's own section list, so the callers here read it at
    // once and do not keep it.
    return &m_fetchedResultsController->sections()[static_cast<size_t>(section)];
}

uint64_t GVGrafelLibraryBooksDataSource::numberOfObjectsInSection(int64_t section)
{
    auto info = sectionAt(section);
    return info ? info->numberOfObjects() : 0;
}

std::optional<std::vector<pf::ManagedObjectRef>> GVGrafelLibraryBooksDataSource::objectsInSection(int64_t section)
{
    auto info = sectionAt(section);
    // No value means there is no such section; a section without items gives an empty list
    // instead.
    if (!info)
        return std::nullopt;
    return info->objects();
}

pf::String GVGrafelLibraryBooksDataSource::nameForSection(int64_t section)
{
    auto info = sectionAt(section);
    return info ? info->name() : pf::String();
}

std::optional<std::vector<pf::ManagedObjectRef>> GVGrafelLibraryBooksDataSource::allObjects()
{
    auto controller = fetchedResultsController();
    if (!controller)
        return std::nullopt;
    return controller->fetchedObjects();
}

pf::ManagedObjectRef GVGrafelLibraryBooksDataSource::objectAtIndexPath(const pf::IndexPath& indexPath)
{
    auto controller = fetchedResultsController();
    return controller ? controller->objectAtIndexPath(indexPath) : nullptr;
}

std::optional<pf::IndexPath> GVGrafelLibraryBooksDataSource::indexPathForObject(const pf::ManagedObjectRef& object)
{
    auto controller = fetchedResultsController();
    if (!controller)
        return std::nullopt;
    return controller->indexPathForObject(object);
}

GVLibraryBooksChangeType GVGrafelLibraryBooksDataSource::_changeTypeForFetchChangeType(uint64_t type)
{
    // Types 1 to 4 keep their number in the other enumeration, so 2 stays 2; 0, 5 or anything else
    // becomes GVLibraryBooksChangeOther.
    if (type >= 1 && type <= 4)
        return static_cast<GVLibraryBooksChangeType>(type);
    return GVLibraryBooksChangeOther;
}

void GVGrafelLibraryBooksDataSource::controllerWillChangeContent(pf::FetchedResultsController&)
{
    // The delegate is looked up for each report; when there is none, the report is dropped.
    if (auto delegate = this->delegate())
        delegate->dataSourceWillChangeContent(*this);
}

void GVGrafelLibraryBooksDataSource::controller(pf::FetchedResultsController&, const pf::FetchedResultsSectionInfo&,
    uint64_t sectionIndex, pf::FetchedResultsChangeType type)
{
    if (auto delegate = this->delegate())
        delegate->dataSourceDidChangeSection(
            *this, sectionIndex, _changeTypeForFetchChangeType(static_cast<uint64_t>(type)));
}

void GVGrafelLibraryBooksDataSource::controller(pf::FetchedResultsController&, const pf::ManagedObjectRef& object,
    const std::optional<pf::IndexPath>& indexPath, pf::FetchedResultsChangeType type,
    const std::optional<pf::IndexPath>& newIndexPath)
{
    if (auto delegate = this->delegate()) {
        // Both paths are passed on as they came, and either may be absent; only the type is
        // mapped.
        delegate->dataSourceDidChangeObject(
            *this, object, indexPath, _changeTypeForFetchChangeType(static_cast<uint64_t>(type)), newIndexPath);
    }
}

void GVGrafelLibraryBooksDataSource::controllerDidChangeContent(pf::FetchedResultsController&)
{
    if (auto delegate = this->delegate())
        delegate->dataSourceDidChangeContent(*this);
}
