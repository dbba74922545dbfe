#pragma once

class GVGridCollectionViewCell;

// Hears about a collection-view grid cell's close box. The operation is optional: the default answers false (not
// implemented), and a cell whose delegate does not implement it does nothing.
class GVGridCollectionViewCellDelegate {
public:
    virtual ~GVGridCollectionViewCellDelegate() = default;
    virtual bool gridCollectionViewCellDeleteConfirmationPressed(GVGridCollectionViewCell&) { return false; }
};
