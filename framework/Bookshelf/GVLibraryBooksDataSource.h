#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObject.h"
#include "platform/persistence/Predicate.h"
#include "platform/persistence/SortDescriptor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pf {
class Image;
}

// How one item or section changed, as item controllers apply it.
enum GVLibraryBooksChangeType : int32_t {
    GVLibraryBooksChangeOther = 0,
    GVLibraryBooksChangeInsert = 1,
    GVLibraryBooksChangeDelete = 2,
    GVLibraryBooksChangeMove = 3,
    GVLibraryBooksChangeUpdate = 4,
};

class GVLibraryBooksDataSource;

// The item controller a data source answers to. It owns the data source, which holds it weakly. The change reports
// come between dataSourceWillChangeContent and dataSourceDidChangeContent, in the order of a batch update.
class GVLibraryBooksDataSourceDelegate {
public:
    virtual ~GVLibraryBooksDataSourceDelegate() = default;

    virtual std::vector<pf::SortDescriptor> sortDescriptorsForDataSource(GVLibraryBooksDataSource&) = 0;
    // Null for one section.
    virtual pf::String sectionNameKeyPathForDataSource(GVLibraryBooksDataSource&) = 0;
    // Null for every item.
    virtual pf::PredicateRef predicateForDataSource(GVLibraryBooksDataSource&) = 0;

    virtual void dataSourceWillChangeContent(GVLibraryBooksDataSource&) { }
    virtual void dataSourceDidChangeSection(GVLibraryBooksDataSource&, uint64_t sectionIndex, GVLibraryBooksChangeType)
    {
    }
    // Old path for deletes, moves and updates; new path for inserts, moves and updates.
    virtual void dataSourceDidChangeObject(GVLibraryBooksDataSource&, const pf::ManagedObjectRef&,
        const std::optional<pf::IndexPath>& indexPath, GVLibraryBooksChangeType,
        const std::optional<pf::IndexPath>& newIndexPath)
    {
    }
    virtual void dataSourceDidChangeContent(GVLibraryBooksDataSource&) { }
    // An item's image became available; the data sources here never send it.
    virtual void dataSourceDidReturnImage(
        GVLibraryBooksDataSource&, const std::shared_ptr<pf::Image>&, const pf::ObjectRef& context)
    {
    }
};

// The data an item controller shows: counts, sections and items by index path, with change reports to the delegate.
// This base answers empty; GVGrafelLibraryBooksDataSource fetches. Main thread only.
class GVLibraryBooksDataSource : public pf::Object {
public:
    std::shared_ptr<GVLibraryBooksDataSourceDelegate> delegate() const { return m_delegate.lock(); }
    virtual void setDelegate(const std::shared_ptr<GVLibraryBooksDataSourceDelegate>& delegate)
    {
        m_delegate = delegate;
    }

    virtual void reloadData() { }
    virtual uint64_t sectionsCount() { return 0; }
    virtual pf::String currentSectionNameKeyPath() { return pf::String(); }
    virtual uint64_t numberOfObjectsInSection(int64_t section) { return 0; }
    // std::nullopt for no such section.
    virtual std::optional<std::vector<pf::ManagedObjectRef>> objectsInSection(int64_t section) { return std::nullopt; }
    virtual pf::String nameForSection(int64_t section) { return pf::String(); }
    virtual std::optional<std::vector<pf::ManagedObjectRef>> allObjects() { return std::nullopt; }
    virtual pf::ManagedObjectRef objectAtIndexPath(const pf::IndexPath&) { return nullptr; }
    virtual std::optional<pf::IndexPath> indexPathForObject(const pf::ManagedObjectRef&) { return std::nullopt; }

    pf::String className() const override { return "GVLibraryBooksDataSource"; }

private:
    std::weak_ptr<GVLibraryBooksDataSourceDelegate> m_delegate;
};
