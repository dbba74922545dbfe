/*
 * Checks a toolbar that builds its item list from a left group, a title view and a right group,
 * and works out the area left for the title. The device's idiom, orientation and system release
 * steer the bar, so the tests set them as needed. Setters rebuild the list, a layout pass places
 * the title and sends the mini state, and drawing picks a background by position and metrics. The
 * last test puts the same calls to a navigation bar, which keeps its groups on its top item.
 */
#include "framework/Views/GVNavigationBar.h"
#include "framework/Views/GVToolbar.h"
#include "framework/Views/View+GVToolbar.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/ImageContext.h"
#include "tests/support/ScopedDeviceFacts.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using pf::BarMetrics;
using pf::Rect;
using pf::ToolbarPosition;

std::shared_ptr<pf::View> viewOfWidth(double width, double height = 30)
{
    return pf::View::create(Rect(0, 0, width, height));
}

// The bar reserves the view's width for the item. Each call makes a new item, so two items of
// equal width are still told apart by pointer.
std::shared_ptr<pf::BarButtonItem> customItem(double width)
{
    return pf::BarButtonItem::createWithCustomView(viewOfWidth(width));
}

std::shared_ptr<pf::BarButtonItem> fixedSpace(double width)
{
    auto item = pf::BarButtonItem::createWithSystemItem(pf::BarButtonSystemItem::FixedSpace);
    item->setWidth(width);
    return item;
}

// An image of the given size that records where it is drawn.
class RecordingImage : public pf::Image {
public:
    // Takes over the bitmap of a blank picture drawn at scale 1, which gives the image a real size
    // in points. The picture has to be fetched before the context ends.
    explicit RecordingImage(pf::Size size)
    {
        pf::ImageContext::begin(size, false, 1);
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        setBitmap(image->bitmap(), 1, pf::ImageOrientation::Up);
    }
    // Paints nothing, so a visible pixel in a context did not come from this image. The method is
    // const, hence the mutable logs.
    void drawInRect(const Rect& rect, pf::BlendMode, double alpha) const override
    {
        drawn.push_back(rect);
        alphas.push_back(alpha);
    }
    mutable std::vector<Rect> drawn;
    mutable std::vector<double> alphas;
};

// A view that notes each mini-state message it is sent.
class MiniStateRecorder : public pf::View, public GVToolbarMiniBarStateHandling {
public:
    MiniStateRecorder()
        : pf::View(Rect(0, 0, 40, 20))
    {
    }
    void GVToolbarUpdateForMiniBarState(bool mini) override { received.push_back(mini); }
    std::vector<bool> received;
};

class GVToolbarTest : public ::testing::Test {
protected:
    void SetUp() override { device.phoneInPortrait(); }
    std::shared_ptr<GVToolbar> bar(double width = 320, double height = 44)
    {
        return GVToolbar::create(Rect(0, 0, width, height));
    }
    ScopedDeviceFacts device;
};

TEST_F(GVToolbarTest, MiniIsAPhoneOutOfPortraitOnly)
{
    struct Case {
        pf::UserInterfaceIdiom idiom;
        pf::InterfaceOrientation orientation;
        bool mini;
    } cases[] = {
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::LandscapeLeft, true },
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::LandscapeRight, true },
        { pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::LandscapeLeft, false },
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::Portrait, false },
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::PortraitUpsideDown, false },
        { pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::Portrait, false },
    };
    // One bar answers for all the rows, so a mini state remembered from its creation would fail.
    // Upside down counts as portrait.
    auto toolbar = bar();
    for (const auto& c : cases) {
        device.set(c.idiom, c.orientation);
        EXPECT_EQ(toolbar->mini(), c.mini) << int(c.idiom) << " " << int(c.orientation);
    }
}

TEST_F(GVToolbarTest, TheItemListIsLeftGroupFlexibleSpaceTitleItemFlexibleSpaceRightGroup)
{
    auto toolbar = bar();
    auto left = customItem(60), right = customItem(60);
    auto title = viewOfWidth(40, 20);
    toolbar->setLeftItems(GVBarButtonItemsMake({ left }), GVBarButtonItemsMake({ right }));
    toolbar->setTitleView(title);
    const auto& items = toolbar->items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], left);
    EXPECT_EQ(items[1]->systemItem(), pf::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[2], toolbar->titleViewBarButtonItem());
    EXPECT_EQ(items[2]->customView(), title);
    EXPECT_EQ(items[3], items[1]) << "the same flexible space twice";
    EXPECT_EQ(items[4], right);

    // The bar is made after the release changes. Its three items are the left item, one flexible
    // space and the right item, and the title view moves over from the first bar as a direct
    // subview.
    device.phoneInPortrait("4.3");
    auto early = bar();
    early->setTitleView(title);
    early->setLeftItems(GVBarButtonItemsMake({ left }), GVBarButtonItemsMake({ right }));
    EXPECT_EQ(early->items().size(), 3u) << "before 5.0 the title view is no item";
    EXPECT_EQ(title->superview(), early);
}

TEST_F(GVToolbarTest, EqualGroupsDoNotRebuildAndKeepTheStoredArrays)
{
    auto toolbar = bar();
    auto a = customItem(30), b = customItem(30);
    auto left = GVBarButtonItemsMake({ a }), right = GVBarButtonItemsMake({ b });
    toolbar->setLeftItems(left, right);
    // A copy, compared by pointer below. A rebuild makes a new flexible space, so an equal list
    // means that no rebuild took place.
    auto built = toolbar->items();

    toolbar->setLeftItems(GVBarButtonItemsMake({ a }), GVBarButtonItemsMake({ b }));
    EXPECT_EQ(toolbar->leftItems(), left);
    EXPECT_EQ(toolbar->rightItems(), right);
    EXPECT_EQ(toolbar->items(), built) << "not rebuilt: the same flexible space";

    auto c = customItem(30);
    toolbar->setLeftItems(GVBarButtonItemsMake({ a, c }), GVBarButtonItemsMake({ b }));
    EXPECT_NE(toolbar->leftItems(), left);
    EXPECT_EQ(toolbar->rightItems(), right) << "the equal group is kept";
    // Without a title the list is left group, one flexible space, right group. The second left
    // item moves the space from index 1 to index 2.
    EXPECT_NE(toolbar->items()[2], built[1]) << "rebuilt once";

    auto empty = bar();
    auto emptyBuilt = empty->items();
    // Passing null for both groups still builds the list, which goes from empty to a lone flexible
    // space.
    empty->setLeftItems(nullptr, nullptr);
    ASSERT_EQ(empty->items().size(), 1u) << "a nil group never counts as equal";
    EXPECT_TRUE(emptyBuilt.empty());

    auto single = toolbar->items();
    // This setter goes by identity: the stored array changes nothing, while a new array with the
    // same item is stored and rebuilds the list. The setter for both groups, used above, goes by
    // content.
    toolbar->setRightItems(toolbar->rightItems());
    EXPECT_EQ(toolbar->items(), single) << "the same object changes nothing";
    toolbar->setRightItems(GVBarButtonItemsMake({ b }));
    EXPECT_NE(toolbar->items(), single) << "another object of equal content is stored";
}

TEST_F(GVToolbarTest, TheTitleAreaLeavesTheGroupsAndFixedSpacesAndIsInsetByTheBorderedPadding)
{
    // With a 60-point item at each end the area starts at 78 and is 320 - 2 * 78 = 164 wide. A
    // fixed space of 20 comes off the width, 164 - 20 = 144, and leaves the start alone. On a
    // tablet the edges lie at 79, so 320 - 158 = 162. With no groups 6 points go at each end, 320
    // - 12 = 308. The title is placed as an item between flexible spaces, so its x of 155 is not
    // the middle of its area, which would be 130.
    struct Case {
        const char* name;
        bool tablet;
        std::vector<std::shared_ptr<pf::BarButtonItem>> left, right;
        Rect area;
        Rect title;
    } cases[] = {
        { "groups", false, { customItem(60) }, { customItem(60) }, Rect(78, 0, 164, 44), Rect(140, 12, 40, 20) },
        { "fixed space", false, { customItem(60), fixedSpace(20) }, { customItem(60) }, Rect(78, 0, 144, 44),
            Rect(155, 12, 40, 20) },
        { "tablet inset", true, { customItem(60) }, { customItem(60) }, Rect(79, 0, 162, 44), Rect(140, 12, 40, 20) },
        { "no groups", false, {}, {}, Rect(6, 0, 308, 44), Rect(140, 12, 40, 20) },
    };
    for (const auto& c : cases) {
        if (c.tablet)
            device.set(pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::Portrait);
        else
            device.phoneInPortrait();
        auto toolbar = bar();
        auto title = viewOfWidth(40, 20);
        toolbar->setTitleView(title);
        toolbar->setLeftItems(GVBarButtonItemsMake(c.left), GVBarButtonItemsMake(c.right));
        toolbar->layoutIfNeeded();
        EXPECT_EQ(toolbar->_centerFrame(), c.area) << c.name;
        EXPECT_EQ(title->frame(), c.title) << c.name;
        EXPECT_EQ(toolbar->titleViewBarButtonItem()->width(), 40) << c.name;
    }
}

TEST_F(GVToolbarTest, TheBorderedPaddingIsReadAtEveryLayout)
{
    auto toolbar = bar();
    toolbar->setLeftItems(GVBarButtonItemsMake({ customItem(60) }), GVBarButtonItemsMake({ customItem(60) }));
    // The padding is a global, so the old value has to be put back. An ASSERT in between would
    // return before that on failure. At 20 the area starts at 92, which is 14 further in than with
    // the usual value, and it loses that at both ends: 164 - 28 = 136.
    int32_t saved = GVToolbarItemEdgePaddingBorderedPhone;
    GVToolbarItemEdgePaddingBorderedPhone = 20;
    EXPECT_EQ(toolbar->_centerFrame(), Rect(92, 0, 136, 44));
    GVToolbarItemEdgePaddingBorderedPhone = saved;
}

TEST_F(GVToolbarTest, ANullTitleAreaCollapsesTheTitleItemUntilRoomComesBack)
{
    auto toolbar = bar();
    auto title = viewOfWidth(40, 20);
    toolbar->setTitleView(title);
    // The item and the two spaces take 60 + 120 + 120 = 300 of the 320 points, and the padding at
    // the ends uses up the other 20, so no area is left.
    auto crowded = GVBarButtonItemsMake({ customItem(60), fixedSpace(120) });
    toolbar->setLeftItems(crowded, GVBarButtonItemsMake({ fixedSpace(120) }));
    toolbar->layoutIfNeeded();
    EXPECT_TRUE(toolbar->_centerFrame().isNull());
    auto item = toolbar->titleViewBarButtonItem();
    EXPECT_EQ(item->width(), 0);
    EXPECT_FALSE(item->customView());
    EXPECT_FALSE(title->superview()) << "the collapsed item shows nothing";

    // A 60-point item in place of the right space leaves 164 - 120 = 44 points, enough for the
    // 40-point title.
    toolbar->setRightItems(GVBarButtonItemsMake({ customItem(60) }));
    toolbar->layoutIfNeeded();
    EXPECT_EQ(item->customView(), title) << "the same item hosts the title again";
    EXPECT_EQ(title->superview(), toolbar);
    EXPECT_GT(item->width(), 0);

    device.phoneInPortrait("4.3");
    auto early = bar();
    auto earlyTitle = viewOfWidth(40, 20);
    earlyTitle->setFrame(Rect(5, 5, 40, 20));
    early->setTitleView(earlyTitle);
    early->setLeftItems(crowded, GVBarButtonItemsMake({ fixedSpace(120) }));
    early->layoutIfNeeded();
    EXPECT_EQ(earlyTitle->frame(), Rect(5, 5, 40, 20)) << "before 5.0 the title view stays where it is";
}

TEST_F(GVToolbarTest, BeforeRelease5TheTitleViewIsPlacedCentredAndCutToTheArea)
{
    device.phoneInPortrait("4.3");
    auto toolbar = bar();
    // Wider than the area, so the title gets the area's x and width, 78 and 164. It keeps its
    // height and is centred at y = (44 - 20) / 2 = 12.
    auto title = viewOfWidth(200, 20);
    toolbar->setTitleView(title);
    toolbar->setLeftItems(GVBarButtonItemsMake({ customItem(60) }), GVBarButtonItemsMake({ customItem(60) }));
    toolbar->layoutIfNeeded();
    EXPECT_EQ(title->frame(), Rect(78, 12, 164, 20));
    EXPECT_EQ(toolbar->subviews().back(), title) << "brought to the front";
}

TEST_F(GVToolbarTest, TheMiniStateGoesToTheTitleViewAndEverySubviewOnPhonesOnly)
{
    struct Case {
        pf::UserInterfaceIdiom idiom;
        pf::InterfaceOrientation orientation;
        std::vector<bool> title, left;
    } cases[] = {
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::LandscapeLeft, { true, true }, { true } },
        { pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::Portrait, { false, false }, { false } },
        { pf::UserInterfaceIdiom::Pad, pf::InterfaceOrientation::LandscapeLeft, {}, {} },
    };
    for (const auto& c : cases) {
        device.set(c.idiom, c.orientation);
        auto toolbar = bar();
        auto title = std::make_shared<MiniStateRecorder>();
        auto left = std::make_shared<MiniStateRecorder>();
        toolbar->setTitleView(title);
        toolbar->setLeftItems(GVBarButtonItemsMake({ pf::BarButtonItem::createWithCustomView(left) }), nullptr);
        // Drops whatever the setters caused, so that the logs hold just the messages sent from
        // here on.
        title->received.clear();
        left->received.clear();
        toolbar->setNeedsLayout();
        toolbar->layoutIfNeeded();
        EXPECT_EQ(title->received, c.title) << "the title view, also a subview, hears it twice";
        EXPECT_EQ(left->received, c.left);
    }
    auto plain = pf::View::create();
    View_GVToolbar::GVToolbarUpdateForMiniBarState(*plain, true); // every view takes the message
}

TEST_F(GVToolbarTest, BackgroundImagesMapPositionAndMetricsToTheFourFields)
{
    auto toolbar = bar();
    struct Case {
        ToolbarPosition position;
        BarMetrics metrics;
        const std::shared_ptr<pf::Image>& (GVToolbar::*field)() const;
    } cases[] = {
        { ToolbarPosition::Any, BarMetrics::Default, &GVToolbar::backgroundImage },
        { ToolbarPosition::Top, BarMetrics::Default, &GVToolbar::backgroundImage },
        { ToolbarPosition::Bottom, BarMetrics::Default, &GVToolbar::backgroundImageBottom },
        { ToolbarPosition::Any, BarMetrics::Compact, &GVToolbar::miniBackgroundImage },
        { ToolbarPosition::Top, BarMetrics::Compact, &GVToolbar::miniBackgroundImage },
        { ToolbarPosition::Bottom, BarMetrics::Compact, &GVToolbar::miniBackgroundImageBottom },
    };
    // Any and Top share a field, so six combinations reach four fields. A new image for each row
    // means that one left over from an earlier row cannot pass.
    for (const auto& c : cases) {
        auto image = std::make_shared<RecordingImage>(pf::Size { 10, 10 });
        toolbar->setBackgroundImage(image, c.position, c.metrics);
        EXPECT_EQ(((*toolbar).*c.field)(), image) << int(c.position) << int(c.metrics);
        EXPECT_EQ(toolbar->backgroundImageForToolbarPosition(c.position, c.metrics), image);
    }
}

TEST_F(GVToolbarTest, DrawingStretchesTheImageUpwardsForBottomAndMiniBars)
{
    // A bottom bar keeps the image's height and lines up the lower edges: 44 - 50 = -6. The mini
    // bar does so too but draws 36 points for an image of 34, so y = 32 - 36 = -4. A normal top
    // bar squeezes a 50-point image into its own 44. An image wider than the bar keeps its width,
    // 400 over 320.
    struct Case {
        const char* name;
        bool bottom, landscape;
        pf::Size image;
        Rect rect, drawn;
    } cases[] = {
        { "bottom", true, false, { 320, 50 }, Rect(0, 0, 320, 44), Rect(0, -6, 320, 50) },
        { "mini top", false, true, { 480, 34 }, Rect(0, 0, 480, 32), Rect(0, -4, 480, 36) },
        { "normal top", false, false, { 320, 50 }, Rect(0, 0, 320, 44), Rect(0, 0, 320, 44) },
        { "matching height", true, false, { 320, 44 }, Rect(0, 0, 320, 44), Rect(0, 0, 320, 44) },
        { "wider image", false, false, { 400, 44 }, Rect(0, 0, 320, 44), Rect(0, 0, 400, 44) },
    };
    for (const auto& c : cases) {
        if (c.landscape)
            device.phoneInLandscape();
        else
            device.phoneInPortrait();
        auto toolbar = bar(c.rect.size.width, c.rect.size.height);
        toolbar->setBottom(c.bottom);
        auto image = std::make_shared<RecordingImage>(c.image);
        // Stored under the metrics that the bar looks up when it draws: a landscape phone reads
        // the compact field.
        toolbar->setBackgroundImage(image, c.bottom ? ToolbarPosition::Bottom : ToolbarPosition::Any,
            c.landscape ? BarMetrics::Compact : BarMetrics::Default);
        toolbar->drawRect(c.rect);
        ASSERT_EQ(image->drawn.size(), 1u) << c.name;
        EXPECT_EQ(image->drawn[0], c.drawn) << c.name;
        EXPECT_EQ(image->alphas[0], 1);
    }
}

// The colour at the bar's middle after drawing it into a fresh transparent context.
uint32_t drawnPixel(GVToolbar& toolbar)
{
    // The context is not opaque and has scale 1, so a pixel that nothing touched stays 0 and pixel
    // positions equal points. Row 20 has to lie inside the bar, as it does at the height of 32
    // used below.
    pf::ImageContext::begin(toolbar.bounds().size, false, 1);
    toolbar.drawRect(toolbar.bounds());
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image->bitmap()->pixel(int(toolbar.bounds().size.width / 2), 20);
}

TEST_F(GVToolbarTest, WithoutAnImageForItsMetricsTheBarDrawsThePlatformLookUnlessTranslucent)
{
    device.phoneInLandscape();
    auto toolbar = bar(480, 32);
    auto image = std::make_shared<RecordingImage>(pf::Size { 480, 44 });
    toolbar->setBackgroundImage(image, ToolbarPosition::Any, BarMetrics::Default);
    // The image sits in the default field while a landscape phone looks for a compact one, and the
    // bar does not fall back from one to the other.
    EXPECT_NE(drawnPixel(*toolbar) >> 24, 0u) << "the platform's own background";
    EXPECT_TRUE(image->drawn.empty()) << "the compact field is empty";

    toolbar->setTranslucent(true);
    EXPECT_EQ(drawnPixel(*toolbar), 0u) << "translucent: nothing";
    // Translucent is still on here, so the style alone brings the drawing back.
    toolbar->setBarStyle(pf::BarStyle::BlackTranslucent);
    EXPECT_NE(drawnPixel(*toolbar) >> 24, 0u) << "black translucent still draws";
}

TEST_F(GVToolbarTest, AShadowHangsOutsideTheEdgeAndTurnsClippingOff)
{
    auto shadow = std::make_shared<RecordingImage>(pf::Size { 10, 6 });
    // The shadow of a top bar starts at its lower edge, y = 44, and that of a bottom bar ends at
    // its upper edge, y = 0 - 6 = -6. Both lie outside the bounds, where clipping would hide them.
    // The 10-point image is widened to the bar's 320.
    for (bool bottom : { false, true }) {
        auto toolbar = bar();
        EXPECT_TRUE(toolbar->clipsToBounds());
        toolbar->setBottom(bottom);
        toolbar->setShadowImage(shadow);
        auto view = toolbar->shadowView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->superview(), toolbar);
        EXPECT_FALSE(toolbar->clipsToBounds());
        toolbar->layoutIfNeeded();
        EXPECT_EQ(view->frame(), bottom ? Rect(0, -6, 320, 6) : Rect(0, 44, 320, 6)) << bottom;
        EXPECT_EQ(view->autoresizingMask(), uint32_t(pf::ViewAutoresizingFlexibleWidth));

        auto other = std::make_shared<RecordingImage>(pf::Size { 10, 3 });
        toolbar->setShadowImage(other);
        EXPECT_EQ(toolbar->shadowView(), view) << "the same view shows the new image";
        EXPECT_EQ(view->image(), other);

        // The local pointer keeps the view alive once the bar lets go of it, so its missing
        // superview can still be checked.
        toolbar->setShadowImage(nullptr);
        EXPECT_TRUE(toolbar->clipsToBounds());
        EXPECT_FALSE(toolbar->shadowView());
        EXPECT_FALSE(view->superview());
    }
}

TEST(GVNavigationBar, OffersTheTopBarFaceOnItsTopItem)
{
    auto bar = GVNavigationBar::create(Rect(0, 0, 320, 44));
    ASSERT_TRUE(bar->topItem());
    EXPECT_EQ(bar->topItem()->title(), "");
    EXPECT_EQ(bar->items().size(), 1u);

    auto a = customItem(40), b = customItem(50);
    auto title = viewOfWidth(60, 20);
    bar->setLeftItems(GVBarButtonItemsMake({ a }), GVBarButtonItemsMake({ b }));
    bar->setTitleView(title);
    EXPECT_EQ(bar->topItem()->leftBarButtonItems(), (std::vector<std::shared_ptr<pf::BarButtonItem>> { a }));
    EXPECT_EQ(bar->topItem()->rightBarButtonItems(), (std::vector<std::shared_ptr<pf::BarButtonItem>> { b }));
    // Compared by content: the same items are required, not the same array object.
    EXPECT_TRUE(GVBarButtonItemsEqual(bar->leftItems(), GVBarButtonItemsMake({ a })));
    EXPECT_EQ(bar->titleView(), title);

    auto image = std::make_shared<RecordingImage>(pf::Size { 10, 44 });
    // The toolbar position is translated to the platform's bar position, so the image can be read
    // back through either interface.
    bar->setBackgroundImage(image, ToolbarPosition::Top, BarMetrics::Compact);
    EXPECT_EQ(bar->backgroundImageForBarPosition(pf::BarPosition::Top, BarMetrics::Compact), image);
    EXPECT_EQ(bar->backgroundImageForToolbarPosition(ToolbarPosition::Top, BarMetrics::Compact), image);
    bar->setBottom(true);
    EXPECT_TRUE(bar->bottom());
}

} // namespace
