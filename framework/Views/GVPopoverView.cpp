/*
 * Draws a popover frame from one template image cut into two slices, with a hosted content view
 * inside and a shadow around the body. The arrow and content setters store their value, and those
 * for the arrow ask for layout. layoutSubviews derives an image name from the template, the arrow
 * direction and the arrow's nearness to an end, and recuts the image only when that name differs
 * from the last one used. Each pass then places the slices on either side of the split, fits the
 * content view and updates the shadow.
 */
#include "framework/Views/GVPopoverView.h"

#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <mutex>

namespace {

// The arrow is 37 points wide; its left end sits this far before its centre.
constexpr double arrowHalf = 19;
// The narrowest stretch of frame past the arrow.
constexpr double arrowEnd = 44;

} // namespace

void GVPopoverView::registerClass()
{
    // Layout classes from the platform go in first, since this class is registered with "View" as
    // its parent.
    static std::once_flag once;
    std::call_once(once, [] {
        pf::registerViewClasses(pf::ClassRegistry::shared());
        pf::ClassRegistry::shared().registerClass<GVPopoverView>("GVPopoverView", "View");
    });
}

// Left and right arrows share the "Side" image. With template "Dark", direction 2 and a corner,
// the result is "PopoverViewDarkBackgroundArrowDownRight".
pf::String GVPopoverTemplateImageName(const pf::String& templateName, uint64_t arrowDirection, bool corner)
{
    const char* word = arrowDirection == 2 ? "Down" : (arrowDirection == 4 || arrowDirection == 8) ? "Side" : "Up";
    return pf::String("PopoverView") + templateName + "BackgroundArrow" + word + (corner ? "Right" : "");
}

pf::Path GVPopoverShadowPathForRect(const pf::Rect& rect, uint64_t arrowDirection, double arrowHeight)
{
    // For a 320 by 480 rect at the origin with an up arrow of 18, top becomes 24 and the outline
    // is (2, 26, 316, 452).
    double top = 6, bottom = 0, right = 0;
    if (arrowDirection == 1)
        top = arrowHeight + 6;
    else if (arrowDirection == 2)
        bottom = arrowHeight;
    else if (arrowDirection == 4 || arrowDirection == 8)
        right = arrowHeight;
    pf::Rect outline(
        rect.origin.x + 2, rect.origin.y + top + 2, rect.size.width - right - 4, rect.size.height - (bottom + top) - 4);
    return pf::Path::roundedRect(outline, 8);
}

double GVPopoverSliceSplit(double arrowCentre, double length)
{
    // For a length of 320, a centre at 160 splits at 141, one at 300 is held at 276 and one at 10
    // gives 0. The outer max also covers lengths under 44, where the upper limit is negative.
    return std::max(0.0, std::min(arrowCentre - arrowHalf, length - arrowEnd));
}

std::shared_ptr<GVPopoverView> GVPopoverView::create(const pf::Rect& frame)
{
    registerClass();
    return std::make_shared<GVPopoverView>(frame);
}

GVPopoverView::GVPopoverView(const pf::Rect& frame)
    : pf::View(frame)
{
}

void GVPopoverView::setArrowX(double arrowX)
{
    if (arrowX == m_arrowX)
        return;
    m_arrowX = arrowX;
    setNeedsLayout();
}

void GVPopoverView::setArrowDirection(uint64_t direction)
{
    if (direction == m_arrowDirection)
        return;
    m_arrowDirection = direction;
    setNeedsLayout();
}

void GVPopoverView::setArrowHidden(bool hidden, bool)
{
    if (hidden == m_arrowHidden)
        return;
    m_arrowHidden = hidden;
    // The image name does not tell whether the arrow is hidden, so forgetting the last name is
    // what makes the next layout recut the slices.
    m_lastBackgroundImageName = pf::String();
    layer().addAnimation(pf::TransitionAnimation::create(), "transition");
    setNeedsLayout();
}

void GVPopoverView::setContentView(const std::shared_ptr<pf::View>& view)
{
    if (view == m_contentView)
        return;
    if (m_contentView)
        m_contentView->removeFromSuperview();
    m_contentView = view;
    if (view) {
        view->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
        addSubview(view);
    }
}

pf::String GVPopoverView::backgroundImageName()
{
    if (m_templateName.isNull())
        return pf::String();
    double width = bounds().size.width;
    // At a width of 320 the corner image is chosen for an arrow centre below 25 or above 295.
    bool corner = m_arrowX + arrowHalf < arrowEnd || m_arrowX - arrowHalf > width - arrowEnd;
    return GVPopoverTemplateImageName(m_templateName, m_arrowDirection, corner);
}

std::shared_ptr<pf::ImageView> GVPopoverView::makeSlice()
{
    auto slice = std::make_shared<pf::ImageView>(pf::Rect());
    // Only the height follows the popover by itself; layoutSubviews sets the position and width
    // from the split.
    slice->setAutoresizingMask(pf::ViewAutoresizingFlexibleHeight);
    addSubview(slice);
    return slice;
}

void GVPopoverView::layoutSubviews()
{
    pf::View::layoutSubviews();
    pf::Size size = bounds().size;
    pf::String name = backgroundImageName();
    // While there is no template name both names are null, so no slices are made; the checks on
    // them further down allow for that.
    if (name != m_lastBackgroundImageName) {
        m_lastBackgroundImageName = name;
        auto image = name.isNull() ? nullptr : pf::Image::named(name);
        pf::Size imageSize = image ? image->size() : pf::Size();
        bool corner = m_arrowX - arrowHalf > size.width - arrowEnd;
        int64_t topCap = m_arrowDirection == 2 ? 24 : 42;
        auto left = Image_GVAdditions::imageWithCropRect(image, pf::Rect(0, 0, 10, imageSize.height));
        // The right part starts where the plain strip ends. A hidden arrow skips its 37 points as
        // well, so a non-corner image is then cut from 47.
        double start = (corner ? 9 : 10) + (m_arrowHidden ? 37 : 0);
        auto right = Image_GVAdditions::imageWithCropRect(
            image, pf::Rect(start, 0, imageSize.width - start, imageSize.height));
        if (!m_backgroundSliceLeft)
            m_backgroundSliceLeft = makeSlice();
        if (!m_backgroundSliceRight)
            m_backgroundSliceRight = makeSlice();
        m_backgroundSliceLeft->setImage(left ? left->stretchable(9, topCap) : nullptr);
        // A cap of 37 keeps the arrow from being stretched; with the arrow hidden or at the
        // corner, the stretching starts after 1 point instead.
        m_backgroundSliceRight->setImage(
            right ? right->stretchable(m_arrowHidden || corner ? 1 : 37, topCap) : nullptr);
    }
    double split = GVPopoverSliceSplit(m_arrowX, size.width);
    if (m_backgroundSliceLeft)
        m_backgroundSliceLeft->setFrame(pf::Rect(0, 0, split, size.height));
    if (m_backgroundSliceRight)
        m_backgroundSliceRight->setFrame(pf::Rect(split, 0, size.width - split, size.height));
    if (m_contentView) {
        // With the default padding of 8 and an up arrow, a 320 by 480 popover gives the content
        // (8, 26, 304, 446). The arrow height comes off the height for every direction, but only
        // an up arrow moves the top.
        double padding = m_internalPadding + m_borderWidth;
        double top = padding + (m_arrowDirection == 1 ? arrowHeight() : 0);
        m_contentView->setFrame(
            pf::Rect(padding, top, size.width - 2 * padding, size.height - (2 * padding + arrowHeight())));
        // Slices are created during layout, possibly after the content view was added, and would
        // otherwise cover it.
        bringSubviewToFront(m_contentView.get());
    }
    _updateShadow();
}

pf::Path GVPopoverView::_shadowPath()
{
    return _shadowPathForRect(bounds(), m_arrowDirection);
}

pf::Path GVPopoverView::_shadowPathForRect(const pf::Rect& rect, uint64_t arrowDirection)
{
    return GVPopoverShadowPathForRect(rect, arrowDirection, arrowHeight());
}

void GVPopoverView::_updateShadow()
{
    pf::Layer& layer = this->layer();
    pf::Transaction::begin();
    // Implicit actions are off so that the explicit animation alone moves the path. Its start
    // value has to be read before setShadowPath replaces the old path; on the first pass there is
    // none to read.
    pf::Transaction::setDisableActions(true);
    auto animation = pf::BasicAnimation::create("shadowPath");
    if (layer.shadowPath())
        animation->setFromValue(*layer.shadowPath());
    animation->setDuration(0.2);
    layer.addAnimation(animation, "animateShadowPath");
    layer.setShadowPath(_shadowPath());
    pf::Transaction::commit();
    layer.setShadowOpacity(1);
    layer.setShadowRadius(23);
    layer.setShadowOffset({ 0, 6 });
}
