/*
 * Builds a popover's background from two image views that together cover the bounds, a plain slice
 * and one holding the arrow. Theme, arrow offset and direction are inputs that layout turns into
 * an image name; when the name changes the template is cut again, and the frames are set on each
 * pass. The offset and direction setters ask for a layout themselves, whereas a new theme is taken
 * up at the next one.
 */
#include "framework/Views/GVPopoverBackgroundView.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "framework/Views/GVPopoverView.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"

namespace {

constexpr double arrowHalf = 19;
// An arrow whose edge comes closer than this to an end of the box gets the corner template.
constexpr double arrowEnd = 44;
// Side templates: the plain part is the top of the image, the arrow part the rest.
constexpr double sidePlainHeight = 25;

// The same bitmap and scale, drawn flipped left to right.
Image_GVAdditions::ImageRef mirrored(const Image_GVAdditions::ImageRef& image)
{
    return image ? pf::Image::create(image->bitmap(), image->scale(), pf::ImageOrientation::UpMirrored) : nullptr;
}

bool isVertical(uint64_t direction)
{
    return direction == pf::PopoverArrowDirectionUp || direction == pf::PopoverArrowDirectionDown;
}

bool isSide(uint64_t direction)
{
    return direction == pf::PopoverArrowDirectionLeft || direction == pf::PopoverArrowDirectionRight;
}

// The theme's look, read by key: a theme that has no popover look gives none.
pf::String popoverTemplateNameOf(const GVTheme& theme)
{
    // A missing key and a value that is not a string both end as a null name, which
    // backgroundImageName turns into an empty one.
    try {
        pf::Value name = pf::ClassRegistry::shared().valueForKey(theme, "popoverTemplateName");
        return name.isString() ? name.stringValue() : pf::String();
    } catch (const pf::Exception&) {
        return pf::String();
    }
}

} // namespace

pf::ClassRef GVPopoverBackgroundView::registeredClass()
{
    auto& registry = pf::ClassRegistry::shared();
    // A class already known is returned as it is, so repeated calls register nothing twice.
    // Otherwise the superclasses are registered first, since each registration names its parent.
    if (auto known = registry.classNamed("GVPopoverBackgroundView"))
        return known;
    pf::registerViewClasses(registry);
    if (!registry.classNamed("PopoverBackgroundView"))
        registry.registerClass<pf::PopoverBackgroundView>("PopoverBackgroundView", "View");
    return registry.registerClass<GVPopoverBackgroundView>("GVPopoverBackgroundView", "PopoverBackgroundView");
}

std::shared_ptr<GVPopoverBackgroundView> GVPopoverBackgroundView::create(const pf::Rect& frame)
{
    registeredClass();
    auto view = std::make_shared<GVPopoverBackgroundView>(frame);
    view->attachSlices();
    return view;
}

GVPopoverBackgroundView::GVPopoverBackgroundView(const pf::Rect& frame)
    : pf::PopoverBackgroundView(frame)
    , m_backgroundSliceNoArrow(std::make_shared<pf::ImageView>(pf::Rect()))
    , m_backgroundSliceArrow(std::make_shared<pf::ImageView>(pf::Rect()))
{
}

void GVPopoverBackgroundView::attachSlices()
{
    // A view made through its class (by a popover) is owned only after construction, so the slices join it then.
    if (m_backgroundSliceArrow->superview())
        return;
    // The arrow slice goes in first and so lies beneath the plain one.
    addSubview(m_backgroundSliceArrow);
    addSubview(m_backgroundSliceNoArrow);
}

void GVPopoverBackgroundView::setTheme(const std::shared_ptr<GVTheme>& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    m_templateName = theme ? popoverTemplateNameOf(*theme) : pf::String();
}

void GVPopoverBackgroundView::setArrowOffset(double offset)
{
    pf::PopoverBackgroundView::setArrowOffset(offset);
    setNeedsLayout();
}

void GVPopoverBackgroundView::setArrowDirection(uint64_t direction)
{
    pf::PopoverBackgroundView::setArrowDirection(direction);
    setNeedsLayout();
}

pf::String GVPopoverBackgroundView::backgroundImageName()
{
    uint64_t direction = arrowDirection();
    bool corner = false;
    // Left and right arrows skip the test, so their corner flag stays false.
    if (direction <= pf::PopoverArrowDirectionDown) {
        pf::Rect box = bounds();
        double centre = arrowOffset() + box.midX();
        // In a box 320 wide an offset of 140 puts the centre at 300; 300 - 19 = 281 lies beyond
        // 320 - 44 = 276, so the corner template is used. At 130 the edge is at 271 and the
        // ordinary one stays.
        corner = centre + arrowHalf < arrowEnd || centre - arrowHalf > box.size.width - arrowEnd;
    }
    return GVPopoverTemplateImageName(m_templateName.isNull() ? pf::String("") : m_templateName, direction, corner);
}

void GVPopoverBackgroundView::makeSliceImages()
{
    uint64_t direction = arrowDirection();
    auto image = pf::Image::named(m_lastBackgroundImageName);
    pf::Size imageSize = image ? image->size() : pf::Size();
    Image_GVAdditions::ImageRef plain, arrow;
    if (isVertical(direction)) {
        pf::Rect box = bounds();
        bool corner = arrowOffset() + box.midX() - arrowHalf > box.size.width - arrowEnd;
        // The rows above the cap keep their height; an up arrow gets the taller cap because it
        // sits at the top of the picture.
        int64_t topCap = direction == pf::PopoverArrowDirectionUp ? 42 : 25;
        double start = corner ? 9 : 10;
        // The plain slice is the first 10 columns. Its left cap of 9 leaves the tenth as the
        // column that stretches.
        plain = Image_GVAdditions::imageWithCropRect(image, pf::Rect(0, 0, 10, imageSize.height));
        arrow = Image_GVAdditions::imageWithCropRect(
            image, pf::Rect(start, 0, imageSize.width - start, imageSize.height));
        plain = plain ? plain->stretchable(9, topCap) : nullptr;
        arrow = arrow ? arrow->stretchable(corner ? 1 : 37, topCap) : nullptr;
    } else if (isSide(direction)) {
        plain = Image_GVAdditions::imageWithCropRect(image, pf::Rect(0, 0, imageSize.width, sidePlainHeight));
        arrow = Image_GVAdditions::imageWithCropRect(
            image, pf::Rect(0, sidePlainHeight, imageSize.width, imageSize.height - sidePlainHeight));
        // Left arrows use the mirrored template. Mirroring has to come before the caps are set,
        // because it makes a new image from the bitmap and scale and would lose them.
        if (direction == pf::PopoverArrowDirectionLeft) {
            plain = mirrored(plain);
            arrow = mirrored(arrow);
        }
        plain = plain ? plain->stretchable(8, 25) : nullptr;
        arrow = arrow ? arrow->stretchable(8, 37) : nullptr;
    } else {
        // For other directions both views keep the images they had.
        return;
    }
    // A slice that could not be cut is null here and empties its view, so no picture of the
    // previous name remains.
    m_backgroundSliceNoArrow->setImage(plain);
    m_backgroundSliceArrow->setImage(arrow);
}

void GVPopoverBackgroundView::layoutSubviews()
{
    pf::PopoverBackgroundView::layoutSubviews();
    attachSlices();
    pf::String name = backgroundImageName();
    // Cutting is done just when the name changes, not on each pass. The name is stored first
    // because makeSliceImages loads the template by it.
    if (name != m_lastBackgroundImageName) {
        m_lastBackgroundImageName = name;
        makeSliceImages();
    }
    pf::Rect box = bounds();
    pf::Size size = box.size;
    uint64_t direction = arrowDirection();
    if (isVertical(direction)) {
        // Both frames use the one split, so the slices meet without gap or overlap: with a split
        // at 200 in a width of 320, the plain slice takes 200 and the arrow slice 120.
        double split = GVPopoverSliceSplit(box.midX() + arrowOffset(), size.width);
        m_backgroundSliceNoArrow->setFrame(pf::Rect(0, 0, split, size.height));
        m_backgroundSliceArrow->setFrame(pf::Rect(split, 0, size.width - split, size.height));
    } else if (isSide(direction)) {
        // The same division along the height, with the plain slice on top, matching how the side
        // templates are cut.
        double split = GVPopoverSliceSplit(box.midY() + arrowOffset(), size.height);
        m_backgroundSliceNoArrow->setFrame(pf::Rect(0, 0, size.width, split));
        m_backgroundSliceArrow->setFrame(pf::Rect(0, split, size.width, size.height - split));
    }
    // From release 6.0 on the platform draws the popover's shadow.
    if (!isRel0600OrLater())
        qxt_updateShadow();
}

pf::Path GVPopoverBackgroundView::qxt_shadowPath()
{
    return qxt_shadowPathForRect(bounds(), arrowDirection());
}

pf::Path GVPopoverBackgroundView::qxt_shadowPathForRect(const pf::Rect& rect, uint64_t arrowDirection)
{
    // The arrow's height comes from the class, so the outline depends on the rectangle and the
    // direction alone.
    return GVPopoverShadowPathForRect(rect, arrowDirection, classArrowHeight());
}

void GVPopoverBackgroundView::qxt_updateShadow()
{
    pf::Layer& layer = this->layer();
    // The path follows the bounds and the arrow direction, so it has to be set anew after a
    // layout; given a path, the layer need not work out the shadow from its contents.
    layer.setShadowPath(qxt_shadowPath());
    layer.setShadowOpacity(1);
    layer.setShadowRadius(23);
    layer.setShadowOffset({ 0, 6 });
}
