#pragma once

#include "framework/Bookshelf/GVGridCellDetailDesign.h"

// A grid cell with a detail line and a now-playing icon.
class GVGridViewCellDetail : public GVGridCellDetailDesign<GVGridViewCell> {
public:
    static std::shared_ptr<GVGridViewCellDetail> create(const pf::Rect& frame = {})
    {
        auto cell = std::make_shared<GVGridViewCellDetail>(frame);
        cell->prepareForReuse();
        return cell;
    }
    using GVGridCellDetailDesign::GVGridCellDetailDesign;
    pf::String className() const override { return "GVGridViewCellDetail"; }
};
