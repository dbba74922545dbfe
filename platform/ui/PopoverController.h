#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"
#include "platform/runtime/Class.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pf {

class BarButtonItem;
class PopoverController;
class ViewController;

// Where a popover's arrow points; a mask of them says which a presentation may use.
enum PopoverArrowDirection : uint64_t {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
    PopoverArrowDirectionUnknown = UINT64_MAX,
};

// The frame a popover draws behind its content. The popover tells it the arrow's direction and its offset from the
// view's centre (along the edge the arrow stands on); subclasses draw their own look and answer their metrics.
class PopoverBackgroundView : public View {
public:
    explicit PopoverBackgroundView(const Rect& frame = {})
        : View(frame)
    {
    }

    double arrowOffset() const { return m_arrowOffset; }
    virtual void setArrowOffset(double offset) { m_arrowOffset = offset; }
    uint64_t arrowDirection() const { return m_arrowDirection; }
    virtual void setArrowDirection(uint64_t direction) { m_arrowDirection = direction; }

    // The class metrics: how far the arrow stands out, how wide it is at its base, and the insets of the content.
    virtual double arrowHeight() const { return 13; }
    virtual double arrowBase() const { return 37; }
    virtual EdgeInsets contentViewInsets() const { return { 8, 8, 8, 8 }; }

    String className() const override { return "PopoverBackgroundView"; }

private:
    double m_arrowOffset { 0 };
    uint64_t m_arrowDirection { PopoverArrowDirectionUnknown };
};

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    // Asked before a tap outside the popover dismisses it.
    virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
    // Told after a tap outside dismissed it; not after dismissPopoverAnimated.
    virtual void popoverControllerDidDismissPopover(PopoverController&) { }
};

// Shows a content controller's view in a popover over the window of the view it is presented from, with an arrow
// at a rectangle or a bar item. A tap outside the popover (and outside its pass-through views) dismisses it. On
// dismissal the content view leaves the popover only while it is still inside it: a caller may already have moved
// it elsewhere. Main thread only.
class PopoverController : public Object {
public:
    // initWithContentViewController:
    static std::shared_ptr<PopoverController> create(const std::shared_ptr<ViewController>& content = nullptr);
    ~PopoverController() override;

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    void setContentViewController(const std::shared_ptr<ViewController>& content) { m_content = content; }
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<PopoverControllerDelegate>& delegate) { m_delegate = delegate; }
    // Zero means the default, 320 x 480.
    Size popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(Size size) { m_contentSize = size; }
    // A registered class below PopoverBackgroundView, made for each presentation; none gives the plain one.
    const ClassRef& popoverBackgroundViewClass() const { return m_backgroundClass; }
    void setPopoverBackgroundViewClass(const ClassRef& type) { m_backgroundClass = type; }
    const std::vector<std::shared_ptr<View>>& passthroughViews() const { return m_passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<View>> views) { m_passthroughViews = std::move(views); }

    bool isPopoverVisible() const { return m_visible; }
    // The direction of the last presentation's arrow; unknown before the first.
    uint64_t popoverArrowDirection() const { return m_arrowDirection; }

    // The arrow points at the rectangle (in the view's bounds space). The first direction of the mask, in the order
    // up, down, left, right, whose popover fits in the window is taken, else the first of the mask. Raises when the
    // view has no window or the mask allows no direction.
    void presentPopoverFromRect(
        const Rect&, const std::shared_ptr<View>& view, uint64_t arrowDirections, bool animated);
    // The same, at the item's view.
    void presentPopoverFromBarButtonItem(const BarButtonItem&, uint64_t arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);

    // While shown: the popover's frame on screen (window coordinates) and the view holding the background and the
    // content; the background view of the last presentation.
    const std::shared_ptr<View>& popoverView() const { return m_popoverView; }
    const std::shared_ptr<PopoverBackgroundView>& backgroundView() const { return m_backgroundView; }

    // The private background style: 0 the default look, 1 clear, 2 cream.
    int64_t popoverBackgroundStyle() const { return m_backgroundStyle; }
    void _setPopoverBackgroundStyle(int64_t style) { m_backgroundStyle = style; }

    // The tap outside, from the view that catches it.
    void tappedOutside();

    String className() const override { return "PopoverController"; }

private:
    void tearDown();

    std::shared_ptr<ViewController> m_content;
    std::weak_ptr<PopoverControllerDelegate> m_delegate;
    Size m_contentSize;
    ClassRef m_backgroundClass;
    std::vector<std::shared_ptr<View>> m_passthroughViews;
    bool m_visible { false };
    uint64_t m_arrowDirection { PopoverArrowDirectionUnknown };
    std::shared_ptr<View> m_catcher;
    std::shared_ptr<View> m_popoverView;
    std::shared_ptr<PopoverBackgroundView> m_backgroundView;
    int64_t m_backgroundStyle { 0 };
};

} // namespace pf
