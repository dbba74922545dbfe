#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>

class GVGridView;

// The image grows by this much on every side when open-selected (a negative inset) and moves down by the offset.
inline constexpr double kOpenSelectionScale = -13.0;
inline constexpr double kOpenSelectionYOffset = 4.0;

// One slot of a GVGridView: a cover image with a title below it, and the shelf decorations (badge, highlight,
// selection wash and check mark, close box, open and grabbed states, edit-mode jiggle). Every decoration is made on
// first use inside the content view. Main thread only.
class GVGridViewCell : public pf::View {
public:
    static constexpr const char* className_ = "GVGridViewCell";
    static std::shared_ptr<GVGridViewCell> create(const pf::Rect& frame = {});
    explicit GVGridViewCell(const pf::Rect& frame = {});
    ~GVGridViewCell() override;
    // Registers the class (once) so that its operations can be decorated at run time.
    static void registerClass();

    const std::shared_ptr<pf::View>& contentView();
    const std::shared_ptr<pf::ImageView>& imageView();
    const std::shared_ptr<pf::Label>& textLabel();
    const pf::String& title() const { return m_title; }
    void setTitle(const pf::String&);

    bool useMaskForHighlightView() const { return m_useMaskForHighlightView; }
    void setUseMaskForHighlightView(bool);
    bool isHighlighted() const { return m_highlighted; }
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
    virtual void setEditingAnimated(bool editing, bool animated);
    bool canDelete() const { return m_canDelete; }
    void setCanDelete(bool);
    bool jiggleWhenEditing() const { return m_jiggleWhenEditing; }
    void setJiggleWhenEditing(bool);
    void setJiggling(bool);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool);
    bool hidesWhitewash() const { return m_hidesWhitewash; }
    void setHidesWhitewash(bool hides) { m_hidesWhitewash = hides; }
    bool isOpenSelected() const { return m_openSelected; }
    virtual void setEnlargedSelectedState(bool);

    // Null hides the badge; any text, the empty one included, shows it.
    void setBadgeText(const pf::String&);
    void setBadgeLabelNumber(std::optional<int64_t>);
    void setNewBadge(bool);
    // The close box fades to alpha 1 or 0 over 0.2 s.
    virtual void setShowCloseBox(bool);

    virtual void prepareForReuse();
    virtual void prepareForSnapshot() { }
    virtual void cleanupAfterSnapshot() { }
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

    // The superview when it is a grid, else null.
    std::shared_ptr<GVGridView> _gridView() const;
    // The close box's action: asks the grid to delete this cell's item.
    virtual void deleteConfirmationControlWasClicked(const pf::ObjectRef& sender);

    // The close box answers first, also where it sticks out of the cell.
    bool pointInside(pf::Point) override;
    std::shared_ptr<pf::View> hitTest(pf::Point) override;

    bool isAccessibilityElement() const override;
    uint64_t accessibilityTraits() const override;
    // Scrolls the grid so that the cell sits clear of its edges; answers whether it handled the request.
    bool accessibilityScrollToVisible();

    pf::String description() const;
    pf::String className() const override { return className_; }

protected:
    void _removeHighlightView();
    void _removeWorkingView();
    void _removeCloseBox();
    void _removeSelectedBadgeView();
    void placeImageView(const pf::Rect& bounds);

private:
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
