#pragma once

#include "framework/Bookshelf/GVGridCellDesign.h"
#include "framework/Bookshelf/GVGridCollectionViewCellDelegate.h"

#include <memory>

class GVGridView;

inline constexpr double kGVGridCollectionViewCellOpenSelectionScale = kOpenSelectionScale;
inline constexpr double kGVGridCollectionViewCellkOpenSelectionYOffset = kOpenSelectionYOffset;

// The shelf cell's design on the platform's collection view cell, whose content view holds the decorations. Its
// close box tells its delegate instead of a grid; editing with animation fades the close box in. Main thread only.
class GVGridCollectionViewCell : public GVGridCellDesign<pf::CollectionViewCell> {
public:
    static constexpr const char* className_ = "GVGridCollectionViewCell";
    // A new cell in its start state (prepareForReuse has run).
    static std::shared_ptr<GVGridCollectionViewCell> create(const pf::Rect& frame = {});
    explicit GVGridCollectionViewCell(const pf::Rect& frame = {});
    static void registerClass();

    std::shared_ptr<GVGridCollectionViewCellDelegate> gridCellDelegate() const { return m_gridCellDelegate.lock(); }
    void setGridCellDelegate(const std::shared_ptr<GVGridCollectionViewCellDelegate>& delegate)
    {
        m_gridCellDelegate = delegate;
    }

    void setShowCloseBox(bool show) { setShowCloseBoxAnimated(show, false); }
    // Over 0.2 s when animated, at once otherwise.
    void setShowCloseBoxAnimated(bool show, bool animated) { fadeCloseBox(show, animated ? 0.2 : 0); }
    // Also sets the platform cell's own highlighted state, which a deselection tests.
    void setHighlighted(bool) override;

    // The superview when it is a grid, else null.
    std::shared_ptr<GVGridView> _gridView() const;
    void deleteConfirmationControlWasClicked(const pf::ObjectRef& sender) override;

    pf::String className() const override { return className_; }

protected:
    void showCloseBoxForEditing(bool show, bool animated) override { setShowCloseBoxAnimated(show, animated); }
    bool highlightedBeforeDeselection() const override { return pf::CollectionViewCell::isHighlighted(); }

private:
    std::weak_ptr<GVGridCollectionViewCellDelegate> m_gridCellDelegate;
};
