#pragma once

#include <cstdint>
#include <memory>

class GVGridView;
class GVGridViewCell;

// Supplies a grid's items: their count, read by reloadData, and a cell for an index, asked when a slot is filled.
class GVGridViewDataSource {
public:
    virtual ~GVGridViewDataSource() = default;
    virtual int64_t numberOfCellsInGridView(GVGridView&) = 0;
    // Normally a cell from the grid's dequeueReusableCell, else a new one; null leaves the slot empty.
    virtual std::shared_ptr<GVGridViewCell> gridViewCellForIndex(GVGridView&, int64_t index) = 0;
};
