/*
 * Helpers that work on a view passed in and keep no state of their own. The two snapshot functions
 * share a pattern: bring layout and display up to date, open a drawing surface, undo the layer's
 * transform with boundsSpaceFromSuperlayer and render the layer. The rounded-corner mask is built
 * from four arcThrough calls, and the debug highlights end in one function. The rest search the
 * view tree, compare sizes, convert rectangles or read size classes.
 */
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/BackdropView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace View_GVAdditions {

namespace {

    // Whole points of a length, clamped into what a bitmap can hold.
    int64_t wholePoints(double length)
    {
        // Written as a negation so that NaN gives 0 too, like zero and negative lengths.
        if (!(length > 0))
            return 0;
        constexpr double largest = double(std::numeric_limits<int32_t>::max());
        // Clamped before the cast, because converting a double beyond the integer's range is
        // undefined. A length of 99.7 gives 99.
        return static_cast<int64_t>(std::fmin(std::floor(length), largest));
    }

    // The layer draws in its superlayer's space; a snapshot shows the view's own bounds space, from the bounds'
    // origin. None when the layer's transform cannot be undone (a scale of 0): such a view shows nothing.
    std::optional<pf::AffineTransform> boundsSpaceFromSuperlayer(pf::View& view)
    {
        pf::AffineTransform toSuperlayer = view.layer().transformToSuperlayer().affine();
        double determinant = toSuperlayer.a * toSuperlayer.d - toSuperlayer.b * toSuperlayer.c;
        // A determinant of 0 has no inverse, and a non-finite one would spread into the
        // coordinates.
        if (determinant == 0 || !std::isfinite(determinant))
            return std::nullopt;
        pf::Point origin = view.bounds().origin;
        // First back into the view's own space, then shifted by the bounds' origin: in a view
        // scrolled to (0, 100), content at y 130 lands at y 30.
        return toSuperlayer.inverted().concatenating(pf::AffineTransform::makeTranslation(-origin.x, -origin.y));
    }

    // A corner of the mask: from the current point towards `end`, turning through `corner` with radius r.
    void arcThrough(pf::Path& path, pf::Point from, pf::Point corner, pf::Point end, double r)
    {
        // A square corner: two straight lines and no arc.
        if (!(r > 0)) {
            path.lineTo(corner);
            path.lineTo(end);
            return;
        }
        auto towards = [](pf::Point a, pf::Point b, double distance) {
            double dx = b.x - a.x, dy = b.y - a.y;
            double length = std::hypot(dx, dy);
            // Two equal points have no direction; returning the first avoids a division by 0.
            if (length == 0)
                return a;
            return pf::Point { a.x + dx / length * distance, a.y + dy / length * distance };
        };
        // The arc touches each edge at distance r from the corner. Nothing limits r here, so it
        // should be at most half the shorter side.
        pf::Point start = towards(corner, from, r);
        pf::Point finish = towards(corner, end, r);
        // The fourth point of the square formed with the corner and both touching points, which
        // holds for right angles only. Corner (0, 0) with r 10, coming from below and leaving to
        // the right, gives start (0, 10), finish (10, 0) and centre (10, 10).
        pf::Point center { start.x + finish.x - corner.x, start.y + finish.y - corner.y };
        path.lineTo(start);
        // In that example a0 is pi and a1 is -pi/2; one full turn added makes it 3pi/2, a quarter
        // turn onwards.
        double a0 = std::atan2(start.y - center.y, start.x - center.x);
        double a1 = std::atan2(finish.y - center.y, finish.x - center.x);
        // The corners are visited clockwise on screen, so the angle grows (y down).
        while (a1 < a0)
            a1 += 2 * M_PI;
        path.addArc(center, r, a0, a1, true);
        path.lineTo(end);
    }

} // namespace

std::shared_ptr<pf::Image> imageSnapshot(pf::View& view)
{
    // Pending layout and drawing would otherwise be absent from the picture.
    view.layoutIfNeeded();
    view.displayIfNeeded();
    pf::Rect bounds = view.bounds();
    if (!(bounds.size.width > 0 && bounds.size.height > 0)) {
        GVLogger::sharedLogger()->logFile(
            "View+GVAdditions", __LINE__, "Snapshotting a GVSizeZero view: %@", view.description());
        return nullptr;
    }
    auto boundsSpace = boundsSpaceFromSuperlayer(view);
    // What cannot be drawn comes out clear, not as an opaque surface left black. A refused size opens nothing:
    // current() would then be an outer context that is not ours to end.
    if (!GVGraphicsBeginImageContextWithOptions(
            bounds.size, view.isOpaque() && boundsSpace, pf::Screen::mainScreen()->scale()))
        return nullptr;
    auto* context = pf::ImageContext::current();
    // Without an inverse nothing is rendered, and the caller gets a clear image of the full size
    // instead of null.
    if (boundsSpace) {
        context->concatCTM(*boundsSpace);
        view.layer().renderInContext(*context);
    }
    // Must be read before end() closes the context that this function opened.
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// Unlike imageSnapshot, it works in whole points at scale 1, whatever the screen's scale: a view
// 100.6 wide gives 100 pixels, and one under a point in either direction gives null.
std::shared_ptr<pf::Image> snapshot_cg(pf::View& view)
{
    view.layoutIfNeeded();
    view.displayIfNeeded();
    pf::Rect bounds = view.bounds();
    int64_t width = wholePoints(bounds.size.width);
    int64_t height = wholePoints(bounds.size.height);
    if (width == 0 || height == 0)
        return nullptr;
    auto bitmap = pf::BitmapContext::create(width, height, pf::BitmapContext::Layout::AlphaLast);
    if (!bitmap)
        return nullptr;
    if (auto boundsSpace = boundsSpaceFromSuperlayer(view)) {
        // At height 50, a point at y 10 is scaled to -10 and moved to 40, which is 10 below the
        // top of a y-up bitmap. The flip is set up first so that it applies after the bounds-space
        // transform.
        auto& context = bitmap->context();
        // The bitmap is y-up and the layer tree y-down: flipped, the top of the view is the top of the image.
        context.translate(0, double(height));
        context.scale(1, -1);
        context.concatCTM(*boundsSpace);
        view.layer().renderInContext(context);
    }
    return pf::Image::create(bitmap->makeImage(), 1);
}

// Tests all direct subviews before descending, so a child wins over a deeper match under an
// earlier sibling. The starting view itself is not tested.
std::shared_ptr<pf::View> subviewMatching(const pf::View& view, const std::function<bool(const pf::View&)>& isOfClass)
{
    for (const auto& subview : view.subviews()) {
        if (isOfClass(*subview))
            return subview;
    }
    for (const auto& subview : view.subviews()) {
        if (auto match = subviewMatching(*subview, isOfClass))
            return match;
    }
    return nullptr;
}

// Depth first, beginning with the view itself. The view must be owned by a shared pointer, as
// shared_from_this needs one.
std::shared_ptr<pf::View> findFirstResponder(pf::View& view)
{
    if (view.isFirstResponder())
        return std::static_pointer_cast<pf::View>(view.shared_from_this());
    for (const auto& subview : view.subviews()) {
        if (auto found = findFirstResponder(*subview))
            return found;
    }
    return nullptr;
}

void printResponderChain(pf::View& view)
{
    unsigned long index = 1;
    // The view itself is printed as number 1, and the walk ends at the first null next responder.
    std::shared_ptr<pf::Responder> responder = std::static_pointer_cast<pf::Responder>(view.shared_from_this());
    for (; responder; responder = responder->nextResponder()) {
        // A description with no Mac Roman form prints as a null C string does.
        auto text = responder->description().macRoman();
        std::printf("%lu. %s\n", index++, text ? text->c_str() : "(null)");
    }
}

// The mask is computed from the bounds at the time of the call and does not follow a later resize;
// call again after one.
void setRoundedCorners(pf::View& view, uint32_t corners, double radius)
{
    pf::Rect bounds = view.bounds();
    double minX = bounds.minX(), midX = bounds.midX(), maxX = bounds.maxX();
    double minY = bounds.minY(), midY = bounds.midY(), maxY = bounds.maxY();
    auto r = [&](uint32_t corner) { return (corners & corner) ? radius : 0.0; };
    pf::Path path;
    // Starting and ending at edge midpoints lets each corner be drawn independently. For 100 by 40
    // with a radius of 8, the first corner goes from (0, 20) to (0, 8), arcs to (8, 0) and runs on
    // to (50, 0).
    path.moveTo({ minX, midY });
    arcThrough(path, { minX, midY }, { minX, minY }, { midX, minY }, r(TopLeft));
    arcThrough(path, { midX, minY }, { maxX, minY }, { maxX, midY }, r(TopRight));
    arcThrough(path, { maxX, midY }, { maxX, maxY }, { midX, maxY }, r(BottomRight));
    arcThrough(path, { midX, maxY }, { minX, maxY }, { minX, midY }, r(BottomLeft));
    path.close();
    view.layer().setMask(nullptr);
    auto mask = pf::ShapeLayer::create();
    mask->setPath(path);
    view.layer().setMask(mask);
}

void attachPopUpAnimation(pf::View& view)
{
    auto animation = pf::KeyframeAnimation::create("transform");
    std::vector<pf::AnimationValue> values;
    for (double scale : { 0.5, 1.2, 0.9, 1.0 })
        values.push_back(pf::Transform3D::makeScale(scale, scale, 1));
    animation->setValues(std::move(values));
    // Fractions of the duration, one for each value: the scale reaches 1.2 after 0.1 s, 0.9 after
    // 0.18 s and 1.0 at 0.2 s.
    animation->setKeyTimes({ 0, 0.5, 0.9, 1.0 });
    animation->setDuration(0.2);
    animation->setFillMode(pf::FillMode::Forwards);
    // The finished animation stays on the layer, holding its last value, a scale of 1.0.
    animation->setRemovedOnCompletion(false);
    view.layer().addAnimation(animation, "popup");
}

void debugHighlightView(pf::View& view)
{
    debugHighlightViewWithColor(view, pf::Color::red(), 2);
}

void debugHighlightViewBlue(pf::View& view)
{
    debugHighlightViewWithColor(view, pf::Color::blue(), 2);
}

// Overwrites the layer's border, corner radius and background without saving them, so the earlier
// look cannot be restored from here.
void debugHighlightViewWithColor(pf::View& view, const pf::Color& color, double width)
{
    view.layer().setBorderColor(color);
    view.layer().setBorderWidth(width);
    view.layer().setCornerRadius(4);
    view.layer().setBackgroundColor(color.withAlpha(0.3));
}

pf::Color debugingBorderColor(pf::View& view)
{
    return view.layer().borderColor();
}

void setDebugingBorderColor(pf::View& view, const std::optional<pf::Color>& color)
{
    if (color)
        view.layer().setBorderColor(*color);
    // Without a colour only the width goes to 0; the stored colour remains, and
    // debugingBorderColor still returns it.
    view.layer().setBorderWidth(color ? 1 : 0);
}

bool isViewSizeFullScreenInWindow(pf::View& view, pf::Window* window, bool ignoreInWindowCheck)
{
    // The view's own size is compared unless a window is given and the view is in one; only then
    // do transforms between the two count.
    pf::Size size = view.bounds().size;
    bool inWindow = view.window() != nullptr;
    // Given a window, its screen is the reference whether or not the view is in a window yet.
    auto screen = window ? window->screen() : pf::Screen::mainScreen();
    if (window && inWindow) {
        // Window coordinates are screen coordinates offset by the window's frame.
        size = view.convertRectToView(view.bounds(), window).size;
    }
    pf::Size reference = screen->bounds().size;
    if (size == reference)
        return true;
    // Accepts the size with its sides swapped, as after a rotation: 480 by 320 matches a screen of
    // 320 by 480. This needs the view to be in a window, or ignoreInWindowCheck.
    return size.width == reference.height && size.height == reference.width && (ignoreInWindowCheck || inWindow);
}

pf::Rect adjustRectCenter(pf::View& view, const pf::Rect& rect, pf::View* from)
{
    // Only the centre is converted, so a scaled or rotated source moves the rectangle without
    // resizing it. A rectangle (10, 10, 40, 20) has centre (30, 20); if that converts to (130,
    // 70), the result is (110, 60, 40, 20).
    pf::Point center { rect.midX(), rect.midY() };
    pf::Point converted = view.convertPointFromView(center, from);
    return pf::Rect(
        converted.x - rect.size.width / 2, converted.y - rect.size.height / 2, rect.size.width, rect.size.height);
}

// While the class is unspecified, the compact and regular tests both give false, so one is not the
// negation of the other. The vertical tests behave alike.
bool isHorizontallySpecified(const pf::View& view)
{
    return view.traitCollection().horizontalSizeClass != pf::UserInterfaceSizeClass::Unspecified;
}

bool isHorizontallyCompact(const pf::View& view)
{
    return view.traitCollection().horizontalSizeClass == pf::UserInterfaceSizeClass::Compact;
}

bool isHorizontallyRegular(const pf::View& view)
{
    return view.traitCollection().horizontalSizeClass == pf::UserInterfaceSizeClass::Regular;
}

bool isVerticallySpecified(const pf::View& view)
{
    return view.traitCollection().verticalSizeClass != pf::UserInterfaceSizeClass::Unspecified;
}

bool isVerticallyCompact(const pf::View& view)
{
    return view.traitCollection().verticalSizeClass == pf::UserInterfaceSizeClass::Compact;
}

bool isVerticallyRegular(const pf::View& view)
{
    return view.traitCollection().verticalSizeClass == pf::UserInterfaceSizeClass::Regular;
}

std::shared_ptr<pf::View> addBackdropView(pf::View& view)
{
    auto backdrop = std::make_shared<pf::BackdropView>(view.bounds(), 0);
    // Keeps the backdrop covering the view when the view is resized.
    backdrop->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    backdrop->setUserInteractionEnabled(true);
    view.addSubview(backdrop);
    // Adding puts it above the existing subviews; sending it back leaves them visible. Each call
    // adds another backdrop, and the returned pointer lets the caller remove it.
    view.sendSubviewToBack(backdrop.get());
    return backdrop;
}

} // namespace View_GVAdditions
