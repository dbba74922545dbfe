/*
 * Creates the shared plain root view at the given frame.
 */
#include "framework/Bookshelf/GVLibraryBooksListView.h"

std::shared_ptr<GVLibraryBooksListView> GVLibraryBooksListView::create(const pf::Rect& frame)
{
    return std::make_shared<GVLibraryBooksListView>(frame);
}
