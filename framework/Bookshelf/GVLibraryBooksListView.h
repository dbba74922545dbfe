#pragma once

#include "platform/ui/View.h"

// The list controller's root view: a plain view with no behaviour of its own, so that hosts can tell it apart.
class GVLibraryBooksListView : public pf::View {
public:
    static std::shared_ptr<GVLibraryBooksListView> create(const pf::Rect& frame = {});
    using pf::View::View;

    pf::String className() const override { return "GVLibraryBooksListView"; }
};
