/*
 * Turns a finger's height on a narrow strip into a fraction and reports it through value-changed
 * actions. Beginning and continuing a touch both go through updateValueForTouch, while ending and
 * cancelling share stopScrolling. Layout fetches the dotted foreground for the current size from a
 * process-wide cache, which draws it on first use. Instances should come from create, because the
 * touch and layout methods use image views that only commonInit makes.
 */
#include "framework/Views/GVQuickScroller.h"

#include "framework/Utilities/GVGeometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

const float GVQuickScrollerYPadding = 20;

namespace {

constexpr uint32_t resizesBoth = pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight;

constexpr double dotGap = 12;
constexpr double largeDotInset = 15;

pf::Size sizeOf(const std::shared_ptr<pf::Image>& image)
{
    return image ? image->size() : pf::Size();
}

std::shared_ptr<pf::Image> drawForeground(pf::Size size)
{
    // Nothing has been begun when this fails, so the early return needs no matching end.
    if (!GVGraphicsBeginImageContextWithOptions(size, false, 0))
        return nullptr;
    auto large = pf::Image::named("quickScroll-dot-large.png");
    auto small = pf::Image::named("quickScroll-dot-small.png");
    double largeHeight = sizeOf(large).height;
    double smallHeight = sizeOf(small).height;
    if (large) {
        large->drawAtPoint({ 14, largeDotInset });
        large->drawAtPoint({ 14, size.height - largeDotInset - largeHeight });
    }
    double top = largeHeight + largeDotInset + dotGap;
    double span = size.height - 2 * top;
    // Rounding up fills the span, and the row may overrun it by less than one small dot. With
    // height 400, large dots of 10 and small ones of 6, the span is 326 from 37: 19 dots take 330,
    // so the row starts at 35. A negative span gives no dots.
    auto count = pf::clampToInteger(std::ceil(span / (smallHeight + dotGap)), 0, 1 << 20);
    if (small && count > 0) {
        double block = double(count) * smallHeight + double(count - 1) * dotGap;
        double first = top + std::round((span - block) / 2);
        for (int64_t i = 0; i < count; ++i)
            small->drawAtPoint({ 15, first + double(i) * (smallHeight + dotGap) });
    }
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

} // namespace

std::shared_ptr<GVQuickScroller> GVQuickScroller::create(const pf::Rect& frame)
{
    auto scroller = std::make_shared<GVQuickScroller>();
    scroller->setFrame(frame);
    // The frame must be set first, as commonInit sizes both image views from the bounds.
    scroller->commonInit();
    return scroller;
}

GVQuickScroller::GVQuickScroller() = default;

void GVQuickScroller::commonInit()
{
    setBackgroundColor(pf::Color::clear());
    setOpaque(false);
    setAutoresizingMask(resizesBoth);

    m_background = std::make_shared<pf::ImageView>(backgroundForSize(bounds().size));
    m_background->setHidden(true);
    m_background->setFrame(bounds());
    m_background->setContentMode(pf::ViewContentMode::ScaleToFill);
    m_background->setAutoresizingMask(resizesBoth);
    addSubview(m_background);

    m_foreground = std::make_shared<pf::ImageView>(bounds());
    m_foreground->setContentMode(pf::ViewContentMode::Center);
    m_foreground->setAutoresizingMask(resizesBoth);
    addSubview(m_foreground);
}

std::shared_ptr<pf::Image> GVQuickScroller::backgroundForSize(pf::Size)
{
    auto track = pf::Image::named("quickScroll-track.png");
    return track ? track->stretchable(0, 13) : nullptr;
}

std::shared_ptr<pf::Image> GVQuickScroller::foregroundForSize(pf::Size size)
{
    // Written as a negated test so that NaN is refused too; as a map key it would break the
    // ordering.
    if (!(size.width > 0 && size.height > 0))
        return nullptr;
    static std::mutex mutex;
    static std::map<std::pair<double, double>, std::shared_ptr<pf::Image>> cache;
    std::lock_guard lock(mutex);
    // A failed drawing leaves a null entry, so the next call for that size tries again. The lock
    // is held while drawing, which keeps two threads from drawing the same size.
    auto& image = cache[{ size.width, size.height }];
    if (!image)
        image = drawForeground(size);
    return image;
}

void GVQuickScroller::updateValueForTouch(pf::Touch& touch, const pf::Event& event)
{
    double y = touch.locationInView(this).y;
    double travel = frame().size.height - 2 * double(GVQuickScrollerYPadding);
    // A control no taller than its two dead zones has no travel: dividing by it would give infinities or NaN.
    if (!(travel > 0)) {
        m_value = 0;
        return;
    }
    // At a height of 400 the travel is 360: y 20 gives 0, y 200 gives 0.5 and y 380 gives 1.
    m_value = float(std::clamp((y - GVQuickScrollerYPadding) / travel, 0.0, 1.0));
    // A finger above the control's top edge sets 0 without an action; one inside the top dead zone
    // still sends it.
    if (m_value == 0 && y < 0)
        return;
    sendActionsForControlEvents(pf::ControlEventValueChanged, &event);
}

bool GVQuickScroller::beginTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    m_background->setHidden(false);
    // Set before the first value is sent, so that action handlers already see userScrolling() as
    // true.
    m_userScrolling = true;
    updateValueForTouch(touch, event);
    return true;
}

bool GVQuickScroller::continueTrackingWithTouch(pf::Touch& touch, const pf::Event& event)
{
    updateValueForTouch(touch, event);
    return true;
}

void GVQuickScroller::stopScrolling()
{
    // Lies outside the 0 to 1 range to mark that no touch is active; no action is sent for it.
    m_value = -1;
    m_userScrolling = false;
    m_background->setHidden(true);
}

void GVQuickScroller::endTrackingWithTouch(pf::Touch&, const pf::Event&)
{
    stopScrolling();
}

void GVQuickScroller::cancelTrackingWithEvent(const pf::Event&)
{
    stopScrolling();
}

void GVQuickScroller::layoutSubviews()
{
    pf::Control::layoutSubviews();
    pf::Rect bounds = this->bounds();
    // Replaces the full-bounds frame from commonInit with a track 23 wide, 6 points short at both
    // ends.
    m_background->setFrame(pf::Rect(5, 6, 23, bounds.size.height - 12));
    m_foreground->setImage(foregroundForSize(bounds.size));
    m_foreground->setFrame(bounds);
}
