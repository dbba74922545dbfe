/*
 * Presents a controller's view in a window as two sibling subviews: a catcher over the whole
 * window and, above it, the popover with its background and content. Presenting first clears an
 * earlier popover, then picks an arrow direction, places the frame beside the anchor and builds
 * the views. A touch that ends on the catcher comes back to the controller, which asks its
 * delegate before dismissing. Dismissal, a new presentation and destruction share one teardown, so
 * views leave the window the same way each time.
 */
#include "platform/ui/PopoverController.h"

#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace pf {

namespace {

    constexpr Size defaultContentSize { 320, 480 };

    // Covers the window under the popover: a touch that ends on it is a tap outside. Points over a pass-through
    // view fall through to the views below.
    class TouchCatcher : public View {
    public:
        // The owner is held weakly because the controller itself holds the catcher; a strong
        // pointer would keep both alive.
        TouchCatcher(const Rect& frame, std::weak_ptr<PopoverController> owner)
            : View(frame)
            , m_owner(std::move(owner))
        {
            setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        }

        bool pointInside(Point point) override
        {
            auto owner = m_owner.lock();
            if (!owner || !View::pointInside(point))
                return false;
            // Each pass-through view tests the point in its own space. Answering false lets hit
            // testing go on to what lies below.
            for (const auto& view : owner->passthroughViews()) {
                if (view && view->pointInside(view->convertPointFromView(point, this)))
                    return false;
            }
            return true;
        }

        void touchesEnded(const std::vector<std::shared_ptr<Touch>>&, const Event&) override
        {
            if (auto owner = m_owner.lock())
                owner->tappedOutside();
        }

        String className() const override { return "PopoverTouchCatcher"; }

    private:
        std::weak_ptr<PopoverController> m_owner;
    };

    std::shared_ptr<PopoverBackgroundView> makeBackground(const ClassRef& type)
    {
        if (type) {
            // The cast gives null when the named class is not a PopoverBackgroundView, and the
            // standard background is used instead.
            auto made = std::dynamic_pointer_cast<PopoverBackgroundView>(
                ClassRegistry::shared().createInstance(type->name()));
            if (made)
                return made;
        }
        return std::make_shared<PopoverBackgroundView>();
    }

    // Tests only the axis the arrow points along. An up arrow puts the popover below its anchor:
    // with the anchor ending at 100 and a height of 500, it reaches 600 and fits a window 768
    // high.
    bool fits(uint64_t direction, const Rect& anchor, Size size, Size window)
    {
        switch (direction) {
        case PopoverArrowDirectionUp:
            return anchor.maxY() + size.height <= window.height;
        case PopoverArrowDirectionDown:
            return anchor.minY() - size.height >= 0;
        case PopoverArrowDirectionLeft:
            return anchor.maxX() + size.width <= window.width;
        default:
            return anchor.minX() - size.width >= 0;
        }
    }

    double clampTo(double value, double low, double high)
    {
        // When high is below low, low wins.
        return std::max(low, std::min(value, high));
    }

} // namespace

std::shared_ptr<PopoverController> PopoverController::create(const std::shared_ptr<ViewController>& content)
{
    auto controller = std::make_shared<PopoverController>();
    controller->m_content = content;
    return controller;
}

PopoverController::~PopoverController()
{
    // The window also holds the popover's views, so they would stay on screen if they were not
    // removed here. No shared owner is left at this point, so tearDown() must not call
    // shared_from_this().
    tearDown();
}

void PopoverController::presentPopoverFromBarButtonItem(
    const BarButtonItem& item, uint64_t arrowDirections, bool animated)
{
    auto view = item.view();
    if (!view)
        Exception::raise(InternalInconsistencyException, "A popover needs a bar item that a bar shows.");
    presentPopoverFromRect(view->bounds(), view, arrowDirections, animated);
}

void PopoverController::presentPopoverFromRect(
    const Rect& rect, const std::shared_ptr<View>& view, uint64_t arrowDirections, bool)
{
    auto window = view ? view->window() : nullptr;
    if (!window)
        Exception::raise(
            InternalInconsistencyException, "Popovers cannot be presented from a view which does not have a window.");
    if (!(arrowDirections & PopoverArrowDirectionAny))
        Exception::raise(InvalidArgumentException, "A popover needs an arrow direction it may use.");
    // Comes after the checks, so a refused call leaves a popover that is already showing in place.
    tearDown();

    auto background = makeBackground(m_backgroundClass);
    // Both dimensions must be positive; otherwise the whole default size is used, not just the
    // missing side.
    Size content = m_contentSize.width > 0 && m_contentSize.height > 0 ? m_contentSize : defaultContentSize;
    EdgeInsets insets = background->contentViewInsets();
    double arrow = background->arrowHeight();
    Size body { content.width + insets.left + insets.right, content.height + insets.top + insets.bottom };

    Rect anchor = view->convertRectToView(rect, window.get());
    Size area = window->bounds().size;
    uint64_t chosen = 0;
    for (uint64_t direction :
        { PopoverArrowDirectionUp, PopoverArrowDirectionDown, PopoverArrowDirectionLeft, PopoverArrowDirectionRight }) {
        if (!(arrowDirections & direction))
            continue;
        // Counts on the up and down directions having lower values than left and right.
        bool vertical = direction <= PopoverArrowDirectionDown;
        Size total = vertical ? Size { body.width, body.height + arrow } : Size { body.width + arrow, body.height };
        // The first allowed direction is the fallback when none fits; the order tried is up, down,
        // left, right.
        if (!chosen)
            chosen = direction;
        if (fits(direction, anchor, total, area)) {
            chosen = direction;
            break;
        }
    }
    bool vertical = chosen <= PopoverArrowDirectionDown;
    Size total = vertical ? Size { body.width, body.height + arrow } : Size { body.width + arrow, body.height };
    Rect frame({ 0, 0 }, total);
    double offset = 0;
    if (vertical) {
        // Centred on the anchor, then kept inside the window. For a width of 340 and an anchor
        // centre at 30, the wanted x of -140 becomes 0. The frame's centre is then 170, and the
        // arrow offset of -140 leads the arrow back to the anchor.
        frame.origin.x = clampTo(anchor.midX() - total.width / 2, 0, std::max(0.0, area.width - total.width));
        frame.origin.y = chosen == PopoverArrowDirectionUp ? anchor.maxY() : anchor.minY() - total.height;
        offset = anchor.midX() - frame.midX();
    } else {
        frame.origin.y = clampTo(anchor.midY() - total.height / 2, 0, std::max(0.0, area.height - total.height));
        frame.origin.x = chosen == PopoverArrowDirectionLeft ? anchor.maxX() : anchor.minX() - total.width;
        offset = anchor.midY() - frame.midY();
    }

    m_catcher = std::make_shared<TouchCatcher>(
        window->bounds(), std::static_pointer_cast<PopoverController>(shared_from_this()));
    // Added before the popover view, so the popover lies above it and touches on the popover are
    // not taken as taps outside.
    window->addSubview(m_catcher);
    m_popoverView = View::create(frame);
    window->addSubview(m_popoverView);
    background->setFrame(Rect({ 0, 0 }, total));
    background->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    background->setArrowDirection(chosen);
    background->setArrowOffset(offset);
    m_popoverView->addSubview(background);
    m_backgroundView = background;
    if (m_content) {
        // The arrow takes room at the top or left only when it points up or left; otherwise it
        // lies beyond the content. With insets of 10 and an arrow of 13 pointing up, the content
        // starts at (10, 23).
        Point origin { insets.left + (chosen == PopoverArrowDirectionLeft ? arrow : 0),
            insets.top + (chosen == PopoverArrowDirectionUp ? arrow : 0) };
        auto contentView = m_content->view();
        contentView->setFrame(Rect(origin, content));
        m_popoverView->addSubview(contentView);
    }
    m_arrowDirection = chosen;
    m_visible = true;
}

void PopoverController::dismissPopoverAnimated(bool)
{
    tearDown();
}

void PopoverController::tappedOutside()
{
    if (!m_visible)
        return;
    // The delegate may drop the last outside reference to this controller during its calls; this
    // one keeps it alive until the method returns.
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->popoverControllerShouldDismissPopover(*this))
        return;
    dismissPopoverAnimated(true);
    // Only a tap outside reports the dismissal; a direct call to dismissPopoverAnimated() does
    // not.
    if (delegate)
        delegate->popoverControllerDidDismissPopover(*this);
}

// Can run repeatedly or with nothing presented, since each view is checked for null and the
// pointers are cleared at the end.
void PopoverController::tearDown()
{
    // isViewLoaded() comes before view(), so a controller without a loaded view is not asked for
    // one.
    if (m_content && m_content->isViewLoaded() && m_popoverView) {
        auto contentView = m_content->view();
        // A content view that has since moved to another superview is left where it is.
        if (contentView->superview() == m_popoverView)
            contentView->removeFromSuperview();
    }
    if (m_popoverView)
        m_popoverView->removeFromSuperview();
    if (m_catcher)
        m_catcher->removeFromSuperview();
    m_popoverView.reset();
    m_catcher.reset();
    m_visible = false;
}

} // namespace pf
