#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/foundation/String.h"
#include "platform/persistence/ManagedObject.h"

#include <cstdint>

class GVLibraryBooksViewController;

// What an item controller tells its host (the library container). The grid and list controllers send only the
// selection and the move; the other three serve specialisations.
class GVLibraryBooksViewControllerDelegate {
public:
    virtual ~GVLibraryBooksViewControllerDelegate() = default;

    // The user tapped an item.
    virtual void libraryBooksViewControllerDidSelectObject(GVLibraryBooksViewController&, const pf::ManagedObjectRef&)
        = 0;
    // Whether the item belongs to the current editing selection.
    virtual bool libraryBooksViewControllerIsObjectSelected(GVLibraryBooksViewController&, const pf::ManagedObjectRef&)
        = 0;
    virtual void libraryBooksViewControllerWasSwiped(GVLibraryBooksViewController&, uint64_t direction) = 0;
    virtual void libraryBooksViewControllerSearchTextDidChange(GVLibraryBooksViewController&, const pf::String& text)
        = 0;
    // The user moved an item.
    virtual void libraryBooksViewControllerDidMoveItemAtIndexPathToIndexPath(
        GVLibraryBooksViewController&, const pf::IndexPath& from, const pf::IndexPath& to)
        = 0;
};
