#pragma once

#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <optional>

class GVGridView;
class GVGridViewCell;

// What a grid asks of and tells its owner; every operation is optional. An operation without a result answers
// true when it is implemented (the defaults answer false: not implemented); one with a result answers none when
// it is not. The grid probes the first nine once, when the delegate is set.
class GVGridViewDelegate : public pf::ScrollViewDelegate {
public:
    virtual bool gridViewWillDisplayCell(GVGridView&, GVGridViewCell&, int64_t /*index*/) { return false; }
    // May redirect a touch-down's selection to another index, or cancel it with NotFound.
    virtual std::optional<int64_t> gridViewWillSelectItemAtIndex(GVGridView&, int64_t) { return std::nullopt; }
    virtual bool gridViewDidSelectItemAtIndex(GVGridView&, int64_t) { return false; }
    // Replaces the grid's own highlighting of a tapped cell.
    virtual bool gridViewUpdateSelectedCell(GVGridView&, GVGridViewCell&) { return false; }
    virtual bool gridViewMoveCellAtIndex(GVGridView&, int64_t /*from*/, int64_t /*to*/) { return false; }
    virtual bool gridViewWillGrabCell(GVGridView&, GVGridViewCell&) { return false; }
    virtual bool gridViewShouldDeleteItemAtIndex(GVGridView&, uint64_t) { return false; }
    virtual std::optional<bool> gridViewCanDeleteCellAtIndex(GVGridView&, int64_t) { return std::nullopt; }
    virtual std::optional<bool> gridViewCanMoveCellAtIndex(GVGridView&, int64_t) { return std::nullopt; }
    // Replaces the column count computed from the width.
    virtual std::optional<int64_t> gridViewNumberOfColumnsFor(GVGridView&, int64_t /*orientation*/)
    {
        return std::nullopt;
    }
};
