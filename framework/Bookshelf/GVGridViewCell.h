#pragma once

#include "framework/Bookshelf/GVGridCellDesign.h"

class GVGridView;

// One slot of a GVGridView: the shelf cell's design on a plain view, with a content view of its own. Its close box
// asks the grid it sits in to delete its item. Main thread only.
class GVGridViewCell : public GVGridCellDesign<pf::View> {
public:
    static constexpr const char* className_ = "GVGridViewCell";
    // A new cell in its start state (prepareForReuse has run).
    static std::shared_ptr<GVGridViewCell> create(const pf::Rect& frame = {});
    explicit GVGridViewCell(const pf::Rect& frame = {});
    // Registers the class (once) so that its operations can be decorated at run time.
    static void registerClass();

    // The close box fades to alpha 1 or 0 over 0.2 s.
    void setShowCloseBox(bool);
    virtual void prepareForSnapshot() { }
    virtual void cleanupAfterSnapshot() { }

    // The superview when it is a grid, else null.
    std::shared_ptr<GVGridView> _gridView() const;
    // Asks the grid to delete this cell's item.
    void deleteConfirmationControlWasClicked(const pf::ObjectRef& sender) override;

    // A cell is an element of its own; its traits, and whether it scrolls itself into view, are the view's until
    // the screen-reader decoration is installed (it replaces the class's entries).
    bool builtInIsAccessibilityElement() const override { return true; }

    pf::String description() const;
    pf::String className() const override { return className_; }

protected:
    void showCloseBoxForEditing(bool show, bool) override { setShowCloseBox(show); }
};
