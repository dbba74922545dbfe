#pragma once

#include "platform/graphics/Color.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

// The image grows by this much on every side when open-selected (a negative inset) and moves down by the offset.
inline constexpr double kOpenSelectionScale = -13.0;
inline constexpr double kOpenSelectionYOffset = 4.0;

// The shelf cell's design on a view class: a cover image with a title below it, and the decorations (badge,
// highlight, spinner, selection wash and check mark, close box, open and grabbed states, edit-mode jiggle), each
// made on first use inside the content view. GVGridViewCell puts it on a plain view with a content view of its own,
// GVGridCollectionViewCell on the platform's collection view cell and its content view. Main thread only.
template <typename Base> class GVGridCellDesign : public Base {
public:
    using Base::addSubview;
    using Base::bounds;
    using Base::frame;
    using Base::layer;
    using Base::setAlpha;
    using Base::setNeedsLayout;
    using Base::setTransform;
    using Base::subviews;
    using Base::transform;

    explicit GVGridCellDesign(const pf::Rect& frame = {});
    ~GVGridCellDesign() override;

    const std::shared_ptr<pf::View>& contentView();
    const std::shared_ptr<pf::ImageView>& imageView();
    const std::shared_ptr<pf::Label>& textLabel();
    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String&);

    bool useMaskForHighlightView() const { return m_useMaskForHighlightView; }
    void setUseMaskForHighlightView(bool);
    virtual bool isHighlighted() const { return m_highlighted; }
    // Shows the highlight view (with the selection view on) and the image view's highlighted state.
    virtual void setHighlighted(bool);
    bool isWorking() const { return m_working; }
    void setWorking(bool);
    bool showSelectionView() const { return m_showSelectionView; }
    void setShowSelectionView(bool show) { m_showSelectionView = show; }
    const std::optional<pf::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<pf::Color> color) { m_borderColor = std::move(color); }
    int32_t imageGravity() const { return m_imageGravity; }
    void setImageGravity(int32_t gravity);

    bool isGrabbed() const { return m_grabbed; }
    // Scales the cell to 1.25 (and hides the highlight) or back to 1, keeping the transform's other parts. The grid
    // runs it inside its grab and ungrab animations.
    void setGrabbed(bool);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    void setEditingAnimated(bool editing, bool animated);
    bool canDelete() const { return m_canDelete; }
    void setCanDelete(bool);
    bool jiggleWhenEditing() const { return m_jiggleWhenEditing; }
    void setJiggleWhenEditing(bool);
    // Adds the two endless jiggle animations, each at its own phase, or removes them and puts the cell back.
    void setJiggling(bool);
    bool isJiggling();
    virtual bool isSelected() const { return m_selected; }
    virtual void setSelected(bool);
    bool hidesWhitewash() const { return m_hidesWhitewash; }
    void setHidesWhitewash(bool hides) { m_hidesWhitewash = hides; }
    bool isOpenSelected() const { return m_openSelected; }
    virtual void setEnlargedSelectedState(bool);

    // Null hides the badge; any text, the empty one included, shows it.
    void setBadgeText(const pf::String&);
    void setBadgeLabelNumber(std::optional<int64_t>);
    void setNewBadge(bool);

    virtual void prepareForReuse();
    pf::EdgeInsets snapshotEdgeInsets();
    pf::Rect selectionFrame() { return contentRectForBounds(bounds()); }

    pf::Size scaledImageSizeForBounds(const pf::Rect&);
    virtual pf::Rect imageRectForBounds(const pf::Rect&);
    pf::Rect contentRectForBounds(const pf::Rect& bounds) { return imageRectForBounds(bounds); }
    virtual pf::Rect titleRectForBounds(const pf::Rect&);
    void layoutBadgeViewForImageFrame(const pf::Rect&);
    void layoutBadgeLabelForBadgeViewBounds(const pf::Rect&);
    void layoutSelectedWhitewashView();
    void layoutSelectedBadgeViewWithContentFrame(const pf::Rect&);
    void layoutSubviews() override;
    void setFrame(const pf::Rect&) override;

    // The decorations; each getter makes its view when missing.
    const std::shared_ptr<pf::View>& highlightView();
    const std::shared_ptr<pf::ActivityIndicatorView>& workingView();
    const std::shared_ptr<pf::Button>& closeBox();
    const std::shared_ptr<pf::ImageView>& badgeView();
    const std::shared_ptr<pf::Label>& badgeLabel();
    const std::shared_ptr<pf::View>& selectedWhitewashView();
    const std::shared_ptr<pf::ImageView>& selectedBadgeView();
    // The decorations as they stand, without making any.
    std::shared_ptr<pf::View> existingHighlightView() const { return m_highlightView; }
    std::shared_ptr<pf::ActivityIndicatorView> existingWorkingView() const { return m_workingView; }
    std::shared_ptr<pf::Button> existingCloseBox() const { return m_closeBox; }
    std::shared_ptr<pf::ImageView> existingBadgeView() const { return m_badgeView; }
    std::shared_ptr<pf::Label> existingBadgeLabel() const { return m_badgeLabel; }
    std::shared_ptr<pf::View> existingWhitewashView() const { return m_selectedWhitewashView; }
    std::shared_ptr<pf::ImageView> existingSelectedBadgeView() const { return m_selectedBadgeView; }
    pf::Point unjitterPoint() const { return m_unjitterPoint; }

    // The close box's action.
    virtual void deleteConfirmationControlWasClicked(const pf::ObjectRef& sender) = 0;

    // The close box answers first, also where it sticks out of the cell.
    bool pointInside(pf::Point) override;
    std::shared_ptr<pf::View> hitTest(pf::Point) override;

protected:
    // The close box fading to alpha 1 or 0 in the view animation "fadeInCloseBox" of the given length.
    void fadeCloseBox(bool show, double duration);
    // How editing shows the close box; the animated flag is the caller's.
    virtual void showCloseBoxForEditing(bool show, bool animated) = 0;
    // The state a deselection tests before it unhighlights.
    virtual bool highlightedBeforeDeselection() const { return m_highlighted; }
    void _removeHighlightView();
    void _removeWorkingView();
    void _removeCloseBox();
    void _removeSelectedBadgeView();
    void placeImageView(const pf::Rect& bounds);

private:
    class ImageObserver;

    pf::String m_title;
    std::shared_ptr<pf::View> m_contentView;
    std::shared_ptr<pf::ImageView> m_imageView;
    std::shared_ptr<pf::Label> m_textLabel;
    std::shared_ptr<pf::View> m_highlightView;
    std::shared_ptr<pf::ActivityIndicatorView> m_workingView;
    std::shared_ptr<pf::Button> m_closeBox;
    std::shared_ptr<pf::ImageView> m_badgeView;
    std::shared_ptr<pf::Label> m_badgeLabel;
    std::shared_ptr<pf::View> m_selectedWhitewashView;
    std::shared_ptr<pf::ImageView> m_selectedBadgeView;
    std::shared_ptr<ImageObserver> m_imageObserver;
    bool m_useMaskForHighlightView { false };
    bool m_highlighted { false };
    bool m_working { false };
    bool m_showSelectionView { false };
    std::optional<pf::Color> m_borderColor;
    pf::Point m_unjitterPoint;
    int32_t m_imageGravity { 0 };
    bool m_grabbed { false };
    bool m_editing { false };
    bool m_canDelete { false };
    bool m_jiggleWhenEditing { false };
    bool m_selected { false };
    bool m_hidesWhitewash { false };
    bool m_openSelected { false };
};

extern template class GVGridCellDesign<pf::View>;
extern template class GVGridCellDesign<pf::CollectionViewCell>;
