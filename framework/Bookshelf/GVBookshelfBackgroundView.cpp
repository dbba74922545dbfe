/*
 * Builds the backdrop of a bookshelf once and then moves it along with the scroll offset. The
 * create overloads all end in the longest one, which constructs the view and calls build. There
 * modern() picks the look: the classic one gets an image generator and a top image view, the
 * modern one a gradient tile, and both get the tiled shelves. setOffset and setBounds mark the
 * view for layout; layoutSubviews then places the parts from m_offset and, in the classic look,
 * fetches the images for the current orientation.
 */
#include "framework/Bookshelf/GVBookshelfBackgroundView.h"

#include "framework/Utilities/GVPlatform.h"
#include "platform/ui/Screen.h"

namespace {

double defaultShelfHeight()
{
    return isPad() ? 192 : 139;
}

// Both sides must be 0: a size of 0 by 480 counts as given and is passed on unchanged.
bool isZero(pf::Size size)
{
    return size.width == 0 && size.height == 0;
}

// An unset colour becomes clear instead of being left out, so the three colours keep matching the
// three locations in setShelfGradient.
pf::Color colorOrClear(const std::optional<pf::Color>& color)
{
    return color.value_or(pf::Color::clear());
}

// The locations are fractions of the tile's own height, so the same distance in points needs
// another midLocation in a tile of another height.
void setShelfGradient(GVLibraryTileView& tile, const GVBookshelfImageConfiguration& configuration, double midLocation)
{
    tile.gradientLayer().setLocations({ 0, midLocation, 1 });
    tile.gradientLayer().setColors({ colorOrClear(configuration.shelfGradientTopColor()),
        colorOrClear(configuration.shelfGradientMidColor()), colorOrClear(configuration.shelfGradientBottomColor()) });
}

} // namespace

GVBookshelfBackgroundView::Ref GVBookshelfBackgroundView::create(const pf::Rect& frame)
{
    return create(frame, defaultShelfHeight(), pf::Size(), pf::Size());
}

GVBookshelfBackgroundView::Ref GVBookshelfBackgroundView::create(
    const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize)
{
    return create(frame, shelfHeight, portraitSize, landscapeSize, pf::Size());
}

GVBookshelfBackgroundView::Ref GVBookshelfBackgroundView::create(
    const pf::Rect& frame, double shelfHeight, pf::Size portraitSize, pf::Size landscapeSize, pf::Size alternateSize)
{
    return create(frame, shelfHeight, portraitSize, landscapeSize, alternateSize, nullptr);
}

GVBookshelfBackgroundView::Ref GVBookshelfBackgroundView::create(const pf::Rect& frame, double shelfHeight,
    pf::Size portraitSize, pf::Size landscapeSize, std::shared_ptr<GVBookshelfImageConfiguration> configuration)
{
    return create(frame, shelfHeight, portraitSize, landscapeSize, pf::Size(), std::move(configuration));
}

GVBookshelfBackgroundView::Ref GVBookshelfBackgroundView::create(const pf::Rect& frame, double shelfHeight,
    pf::Size portraitSize, pf::Size landscapeSize, pf::Size alternateSize,
    std::shared_ptr<GVBookshelfImageConfiguration> configuration)
{
    // The constructor is private, so make_shared cannot reach it and the view is made with new.
    Ref view(new GVBookshelfBackgroundView(frame, shelfHeight, std::move(configuration)));
    view->build(portraitSize, landscapeSize, alternateSize);
    return view;
}

GVBookshelfBackgroundView::GVBookshelfBackgroundView(
    const pf::Rect& frame, double shelfHeight, std::shared_ptr<GVBookshelfImageConfiguration> configuration)
    : View(frame)
    , m_shelfHeight(shelfHeight)
    , m_imageConfiguration(std::move(configuration))
{
    setOpaque(true);
}

void GVBookshelfBackgroundView::build(pf::Size portraitSize, pf::Size landscapeSize, pf::Size alternateSize)
{
    int64_t count = m_imageConfiguration ? m_imageConfiguration->numberOfShelves() : 0;
    // The look has to stay the same from here on: layoutSubviews asks modern() again and uses the
    // parts of the look it reports, and only that look's parts exist. In the modern look the
    // generator stays null.
    if (!modern()) {
        m_imageGenerator = std::make_shared<GVBookshelfImageGenerator>();
        // createWithSize hands these settings to the set it makes and keeps the first set of each
        // slot, so they must be in place before the calls below.
        m_imageGenerator->setNumberOfShelves(count);
        m_imageGenerator->setShelfHeight(m_shelfHeight);
        m_imageGenerator->setConfiguration(m_imageConfiguration);
        bool pad = isPad();
        if (isZero(portraitSize))
            portraitSize = pad ? pf::Size(768, 1024) : pf::Size(320, 480);
        if (isZero(landscapeSize))
            landscapeSize = pad ? pf::Size(1024, 768) : pf::Size(480, 320);
        double scale = pf::Screen::mainScreen()->scale();
        m_imageGenerator->createWithSize(landscapeSize, pad, false, scale);
        m_imageGenerator->createWithSize(portraitSize, pad, true, scale);
        // Only landscape gets an alternate set. In portrait the generator finds the alternate slot
        // empty and answers with the normal portrait images.
        if (!isZero(alternateSize))
            m_imageGenerator->createWithSize(alternateSize, pad, false, scale, true);
    }

    pf::Rect bounds = this->bounds();
    m_shelves = std::make_shared<GVLibraryTiledBackgroundView>(
        pf::Rect(bounds.origin.x, 0, bounds.size.width, bounds.size.height));
    m_shelves->setHeight(m_shelfHeight);
    m_shelves->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    m_shelves->setClipsToBounds(true);
    // The tile maker captures this copy of the pointer and not the view, so the view's own child
    // holds no reference back to it.
    auto tileConfiguration = m_imageConfiguration;
    m_shelves->setTileCount(
        count, [tileConfiguration](int64_t, const pf::Rect& tileFrame) -> std::shared_ptr<pf::View> {
            auto tile = std::make_shared<GVLibraryTileView>(tileFrame);
            if (tileConfiguration)
                setShelfGradient(*tile, *tileConfiguration, tileConfiguration->shelfGradientMidY());
            return tile;
        });
    addSubview(m_shelves);

    if (modern()) {
        const GVBookshelfImageConfiguration& modernLook = *m_imageConfiguration;
        // With a mid Y of 0.5, shelves of 100 points and a top area of 200, the stop lies at 0.5 *
        // 100 / 200 = 0.25, which is 50 points down in both tiles. The top shelf height is the
        // divisor and must not be 0.
        m_topGradientView = std::make_shared<GVLibraryTileView>(frame());
        // The middle stop keeps the distance from the top that it has in a shelf tile.
        setShelfGradient(*m_topGradientView, modernLook,
            modernLook.shelfGradientMidY() * modernLook.shelfHeight() / modernLook.topShelfHeight());
    } else {
        m_topShelfImageView = std::make_shared<pf::ImageView>(pf::Rect());
        m_topShelfImageView->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth);
        addSubview(m_topShelfImageView);
    }
}

void GVBookshelfBackgroundView::setOffset(pf::Point offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    setNeedsLayout();
}

void GVBookshelfBackgroundView::setBounds(const pf::Rect& bounds)
{
    View::setBounds(bounds);
    setNeedsLayout();
}

void GVBookshelfBackgroundView::layoutSubviews()
{
    double width = bounds().size.width;
    if (modern()) {
        const GVBookshelfImageConfiguration& modernLook = *m_imageConfiguration;
        // The bottom edge lands one shelf height below the top, less the scroll offset. With a top
        // area of 200, shelves of 100 and an offset of 30, y is -30 - (200 - 100) = -130 and the
        // bottom edge is at 70.
        m_topGradientView->setFrame(
            pf::Rect(m_offset.x, -m_offset.y - (modernLook.topShelfHeight() - modernLook.shelfHeight()), width,
                modernLook.topShelfHeight()));
    } else {
        bool portrait = isPortrait();
        auto top = portrait ? (m_useAlternateSize ? m_imageGenerator->alternatePortraitTopShelfImage()
                                                  : m_imageGenerator->portraitTopShelfImage())
                            : (m_useAlternateSize ? m_imageGenerator->alternateLandscapeTopShelfImage()
                                                  : m_imageGenerator->landscapeTopShelfImage());
        double imageHeight = top ? top->size().height : 0;
        m_topShelfImageView->setImage(top);
        // The image is aligned by its bottom edge to the end of the first shelf: with a shelf
        // height of 192, an image of 300 and an offset of 50, y is -158 and the bottom edge 142.
        // Without an image the frame has no height.
        m_topShelfImageView->setFrame(
            pf::Rect(m_offset.x, m_shelfHeight - imageHeight - m_offset.y, width, imageHeight));
        auto images = portrait ? (m_useAlternateSize ? m_imageGenerator->alternatePortraitImageArray()
                                                     : m_imageGenerator->portraitImageArray())
                               : (m_useAlternateSize ? m_imageGenerator->alternateLandscapeImageArray()
                                                     : m_imageGenerator->landscapeImageArray());
        // A set that has no images yet gives an empty list here, which also replaces images from
        // an earlier layout.
        m_shelves->setImages(images.value_or(std::vector<std::shared_ptr<pf::Image>> {}));
    }
    m_shelves->setOffset(m_offset);
}
