#pragma once

#include "framework/Bookshelf/GVGridCellDetailDesign.h"

// A collection-view grid cell with a detail line and a now-playing icon; reuse also forgets its delegate.
class GVGridCollectionViewDetailCell : public GVGridCellDetailDesign<GVGridCollectionViewCell> {
public:
    static std::shared_ptr<GVGridCollectionViewDetailCell> create(const pf::Rect& frame = {})
    {
        auto cell = std::make_shared<GVGridCollectionViewDetailCell>(frame);
        cell->prepareForReuse();
        return cell;
    }
    using GVGridCellDetailDesign::GVGridCellDetailDesign;
    pf::String className() const override { return "GVGridCollectionViewDetailCell"; }
};
