/*
 * Checks bars and the controls related to them: the placing of toolbar and navigation items, the
 * choice of images by state and metrics, the hiding of a navigation bar, segment selection, and
 * the background of a table cell. Most tests build a view, set it up and read frames, subviews or
 * images straight back. Those that need touches or animation share a fixture with a window and a
 * virtual clock, where time passes only when the test advances it. Images are told apart by
 * pointer, except in the last test, which draws controls and compares their pixels.
 */
#include "platform/ui/Toolbar.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::BarButtonItem;
using pf::BarMetrics;
using pf::Rect;

// Returns a new image of the given size with nothing drawn into it. Two swatches of the same size
// are still different objects, and that is what lets the tests see which one a lookup returned.
// The begin and end calls must stay paired, and the image has to be taken between them.
std::shared_ptr<pf::Image> swatchOfSize(pf::Size size)
{
    pf::ImageContext::begin(size, false, 1);
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// The default height of 30 leaves (44 - 30) / 2 = 7 above and below in a bar 44 high.
std::shared_ptr<BarButtonItem> custom(double width, double height = 30)
{
    return BarButtonItem::createWithCustomView(pf::View::create(Rect(0, 0, width, height)));
}

std::shared_ptr<BarButtonItem> flexible()
{
    return BarButtonItem::createWithSystemItem(pf::BarButtonSystemItem::FlexibleSpace);
}

std::shared_ptr<BarButtonItem> fixed(double width)
{
    auto item = BarButtonItem::createWithSystemItem(pf::BarButtonSystemItem::FixedSpace);
    item->setWidth(width);
    return item;
}

// The bar keeps 12 free at either edge and puts 10 between neighbours, spaces included; flexible
// spaces share whatever is left of the remaining 296.
TEST(Toolbar, PlacesItemsFromTheEdgeTenApartWithFixedAndFlexibleSpaces)
{
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<BarButtonItem>> items;
        // In the first case 296 - 120 - 30 leaves 146 for the flexible space, which puts the last
        // view at 12 + 40 + 10 + 146 + 10 + 30 + 10 = 258. Two flexible spaces get (296 - 40 - 20)
        // / 2 = 118 each, hence 12 + 118 + 10 = 140. Without room a flexible space shrinks to 0
        // but keeps its gaps: 12 + 200 + 10 + 10 = 232.
        std::vector<double> viewXs; // of the items with views, in order
    } cases[] = {
        { "flexible pushes right", { custom(40), flexible(), fixed(30), custom(50) }, { 12, 258 } },
        { "two flexibles centre", { flexible(), custom(40), flexible() }, { 140 } },
        { "no room: flexibles get nothing", { custom(200), flexible(), custom(200) }, { 12, 232 } },
        { "fixed width of an item wins", { custom(40), fixed(25), custom(10) }, { 12, 97 } },
    };
    for (auto& c : cases) {
        auto toolbar = pf::Toolbar::create(Rect(0, 0, 320, 44));
        toolbar->setItems(c.items, false);
        std::vector<double> xs;
        for (const auto& item : c.items) {
            // Spaces have no view and are skipped, so the list holds only the positions of the
            // visible items.
            if (auto view = toolbar->viewForItem(*item)) {
                xs.push_back(view->frame().origin.x);
                EXPECT_EQ(view->frame().origin.y, 7) << c.name << ": centred in the height";
            }
        }
        EXPECT_EQ(xs, c.viewXs) << c.name;
    }
}

TEST(Toolbar, ItemViewsAreSubviewsInItemOrderAndLeaveWithTheirItems)
{
    auto toolbar = pf::Toolbar::create(Rect(0, 0, 320, 44));
    auto other = pf::View::create(Rect(0, 0, 5, 5));
    // Added before the items, and yet it must end up after their views, so the bar puts item views
    // in front of it in the list.
    toolbar->addSubview(other);
    auto a = custom(30), b = BarButtonItem::create("Edit");
    toolbar->setItems({ a, flexible(), b }, false);
    auto button = toolbar->viewForItem(*b);
    ASSERT_TRUE(std::dynamic_pointer_cast<pf::Button>(button));
    // The flexible space leaves no trace among the subviews.
    EXPECT_EQ(toolbar->subviews(), (std::vector<std::shared_ptr<pf::View>> { a->customView(), button, other }));
    EXPECT_EQ(button->frame().size.height, 30);
    // The flexible space takes the free width and pushes the button to 320 - 12 = 308.
    EXPECT_EQ(button->frame().maxX(), 308) << "at the right edge";

    // The same item is handed over again, so its button has to be reused; a rebuilt one would fail
    // the pointer comparison below.
    toolbar->setItems({ b }, false);
    EXPECT_FALSE(a->customView()->superview());
    EXPECT_EQ(toolbar->viewForItem(*b), button) << "a staying item keeps its view";
    EXPECT_EQ(toolbar->subviews(), (std::vector<std::shared_ptr<pf::View>> { button, other }));
}

TEST(Toolbar, AnItemsButtonTakesItsLooksForTheBarsMetrics)
{
    auto item = BarButtonItem::create("Done");
    // plain and pressed have the same size on purpose, so only their identity tells them apart.
    auto plain = swatchOfSize({ 20, 30 }), compact = swatchOfSize({ 20, 24 }), pressed = swatchOfSize({ 20, 30 });
    item->setBackgroundImage(plain, pf::ControlStateNormal, BarMetrics::Default);
    item->setBackgroundImage(compact, pf::ControlStateNormal, BarMetrics::Compact);
    item->setBackgroundImage(pressed, pf::ControlStateHighlighted, BarMetrics::Default);
    // The second field is the text colour, which must come back as the button's title colour
    // whatever the metrics.
    item->setTitleTextAttributes(
        pf::TitleTextAttributes { std::nullopt, pf::Color::red(), std::nullopt, std::nullopt }, pf::ControlStateNormal);
    struct Case {
        double height;
        std::shared_ptr<pf::Image> normal, highlighted;
        double buttonHeight;
    } cases[] = { { 44, plain, pressed, 30 }, { 32, compact, compact, 24 } };
    for (const auto& c : cases) {
        auto toolbar = pf::Toolbar::create(Rect(0, 0, 320, c.height));
        toolbar->setItems({ item }, false);
        auto button = std::dynamic_pointer_cast<pf::Button>(toolbar->viewForItem(*item));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->backgroundImageForState(pf::ControlStateNormal), c.normal) << c.height;
        EXPECT_EQ(button->backgroundImageForState(pf::ControlStateHighlighted), c.highlighted)
            << c.height << ": the compact normal look comes before the default metrics";
        EXPECT_EQ(button->titleColorForState(pf::ControlStateNormal), pf::Color::red());
        EXPECT_EQ(button->frame().size.height, c.buttonHeight);
    }
}

// Gives touch and animation tests a window, an empty journal and a clock they control.
class BarTouches : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::Clock::setVirtual();
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
    }
    void TearDown() override
    {
        // Pending work runs out before the animations are reset, and both happen before real time
        // returns, so no animation from this test carries on in the next.
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
    }
    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
};

TEST_F(BarTouches, ATapOnATitledItemSendsItsActionWithTheItemAsSender)
{
    auto target = ActionRecorder::create("bar");
    auto item = BarButtonItem::create("Edit", pf::BarButtonItemStyle::Bordered, target, "tapped:");
    auto toolbar = pf::Toolbar::create(Rect(0, 100, 320, 44));
    window->addSubview(toolbar);
    toolbar->setItems({ item }, false);
    auto frame = toolbar->viewForItem(*item)->frame();
    // The item's frame is relative to the toolbar, which sits 100 down the window, so 100 is added
    // to reach window coordinates.
    pf::testing::TouchDriver(window).tap({ frame.midX(), 100 + frame.midY() });
    EXPECT_EQ(ActionRecorder::journal(), (std::vector<std::string> { "bar tapped:" }));
    ASSERT_EQ(target->senders().size(), 1u);
    // The button is an inner detail of the bar; the target has to receive the item it belongs to.
    EXPECT_EQ(target->senders()[0], item);
}

TEST(NavigationBar, ShowsTheTopItemAndKeepsItsBottomItem)
{
    auto bar = pf::NavigationBar::create(Rect(0, 0, 320, 44));
    auto first = pf::NavigationItem::create("Library");
    auto second = pf::NavigationItem::create("Detail");
    bar->pushNavigationItem(first, false);
    bar->pushNavigationItem(second, false);
    EXPECT_EQ(bar->topItem(), second);
    EXPECT_EQ(bar->backItem(), first);
    auto left = custom(40), right = custom(40);
    // These changes are made on the item after it was pushed, so the item has to tell the bar that
    // shows it.
    second->setLeftBarButtonItems({ left });
    second->setRightBarButtonItems({ right });
    auto title = pf::View::create(Rect(0, 0, 60, 20));
    second->setTitleView(title);
    EXPECT_TRUE(bar->needsLayout()) << "an item change asks its bar for layout";
    bar->layoutIfNeeded();
    // The left group begins at the edge margin although there is an item to go back to.
    EXPECT_EQ(left->customView()->frame().origin.x, 12);
    EXPECT_EQ(right->customView()->frame().maxX(), 308);
    // Centred in the bar: x = (320 - 60) / 2 = 130 and y = (44 - 20) / 2 = 12. The groups take 40
    // on either side and leave it alone.
    EXPECT_EQ(title->frame(), Rect(130, 12, 60, 20)) << "centred between equal groups";

    EXPECT_EQ(bar->popNavigationItemAnimated(false), second);
    EXPECT_EQ(bar->popNavigationItemAnimated(false), nullptr) << "the bottom item stays";
    // The views of the popped item leave at this layout, so the checks must come after it.
    bar->layoutIfNeeded();
    EXPECT_FALSE(left->customView()->superview());
    EXPECT_FALSE(title->superview());
}

TEST(NavigationBar, BackgroundsAreKeptPerPositionWithPositionAnyAsFallback)
{
    auto bar = pf::NavigationBar::create(Rect(0, 0, 320, 44));
    auto any = swatchOfSize({ 10, 44 }), top = swatchOfSize({ 10, 44 });
    bar->setBackgroundImage(any, pf::BarPosition::Any, BarMetrics::Default);
    bar->setBackgroundImage(top, pf::BarPosition::Top, BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImageForBarPosition(pf::BarPosition::Top, BarMetrics::Default), top);
    // A lookup for other metrics finds nothing here, even though the same position has a default
    // image.
    EXPECT_FALSE(bar->backgroundImageForBarPosition(pf::BarPosition::Top, BarMetrics::Compact));
    // A null image removes the entry for this position and metrics alone; the one stored under Any
    // stays.
    bar->setBackgroundImage(nullptr, pf::BarPosition::Top, BarMetrics::Default);
    EXPECT_FALSE(bar->backgroundImageForBarPosition(pf::BarPosition::Top, BarMetrics::Default));
    EXPECT_EQ(bar->backgroundImageForBarPosition(pf::BarPosition::Any, BarMetrics::Default), any);
}

// A separate name for the navigation controller tests, with the fixture unchanged.
class NavigationControllerBar : public BarTouches { };

TEST_F(NavigationControllerBar, HidesAndShowsItsBarAnimatedAndChildrenKnowIt)
{
    auto root = std::make_shared<pf::ViewController>();
    auto navigation = pf::NavigationController::create(root);
    navigation->view()->setFrame(Rect(0, 0, 320, 480));
    window->addSubview(navigation->view());
    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->superview(), navigation->view());
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    // The content gets what the bar leaves: 480 - 44 = 436, starting at 44.
    EXPECT_EQ(root->view()->frame(), Rect(0, 44, 320, 436));
    EXPECT_EQ(root->navigationController(), navigation);
    auto grandchild = std::make_shared<pf::ViewController>();
    root->addChildViewController(grandchild);
    // The search climbs through the parents, so a controller two levels down finds it too. It
    // starts above the controller asked, which is why the navigation controller itself gets null.
    EXPECT_EQ(grandchild->navigationController(), navigation);
    EXPECT_EQ(navigation->navigationController(), nullptr);

    navigation->setNavigationBarHidden(true, true);
    // The controller's own flag changes at once, while the bar's hidden flag has to wait for the
    // slide to finish.
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // Running the queue does not move the virtual clock, so the animation cannot finish here.
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(bar->isHidden()) << "still sliding";
    pf::Clock::advance(pf::NavigationController::hideShowBarDuration);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(bar->isHidden());
    // The bar rests just above the view, at minus its height, and the content has grown to the
    // full 480.
    EXPECT_EQ(bar->frame(), Rect(0, -44, 320, 44));
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 480));

    // Without animation, frames and flags are final as soon as the call returns.
    navigation->setNavigationBarHidden(false, false);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(root->view()->frame(), Rect(0, 44, 320, 436));

    auto pushed = std::make_shared<pf::ViewController>();
    navigation->pushViewController(pushed, false);
    // A pushed controller's view gets the same place under the bar as the root's.
    EXPECT_EQ(pushed->view()->frame(), Rect(0, 44, 320, 436));
    EXPECT_EQ(navigation->view()->subviews().back(), bar) << "the bar stays above the content";
}

TEST_F(NavigationControllerBar, AShowDuringTheHideKeepsTheBar)
{
    auto navigation = pf::NavigationController::create(std::make_shared<pf::ViewController>());
    navigation->view()->setFrame(Rect(0, 0, 320, 480));
    navigation->setNavigationBarHidden(true, true);
    // The clock has not moved since the hide began, so this reverses a slide that is still under
    // way. The end of that hide, when it comes, must not hide the bar or leave it at -44.
    navigation->setNavigationBarHidden(false, true);
    pf::Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(navigation->navigationBar()->isHidden());
    EXPECT_EQ(navigation->navigationBar()->frame(), Rect(0, 0, 320, 44));
}

TEST(SegmentedControl, LooksAreFoundByExactStateThenNormalThenInTheDefaultMetrics)
{
    auto control = pf::SegmentedControl::create({ "One", "Two" });
    auto normal = swatchOfSize({ 4, 4 }), selected = swatchOfSize({ 4, 4 }), compact = swatchOfSize({ 4, 4 });
    control->setBackgroundImage(normal, pf::ControlStateNormal, BarMetrics::Default);
    control->setBackgroundImage(selected, pf::ControlStateSelected, BarMetrics::Default);
    control->setBackgroundImage(compact, pf::ControlStateNormal, BarMetrics::Compact);
    struct Case {
        uint64_t state;
        BarMetrics metrics;
        std::shared_ptr<pf::Image> expected;
    } cases[] = {
        { pf::ControlStateSelected, BarMetrics::Default, selected },
        { pf::ControlStateDisabled, BarMetrics::Default, normal },
        { pf::ControlStateNormal, BarMetrics::Compact, compact },
        { pf::ControlStateSelected, BarMetrics::Compact, compact },
    };
    for (const auto& c : cases)
        EXPECT_EQ(control->backgroundImageForState(c.state, c.metrics), c.expected) << c.state << int(c.metrics);

    auto plainDivider = swatchOfSize({ 1, 4 }), leftSelected = swatchOfSize({ 1, 4 });
    // States come in the order left segment, right segment, with 0 as the normal state. A pair
    // without its own image falls back to the image for two normal segments, so selecting the
    // right segment alone gives the plain divider.
    control->setDividerImage(plainDivider, 0, 0, BarMetrics::Default);
    control->setDividerImage(leftSelected, pf::ControlStateSelected, 0, BarMetrics::Default);
    EXPECT_EQ(control->dividerImageForLeftSegmentState(pf::ControlStateSelected, 0, BarMetrics::Default), leftSelected);
    EXPECT_EQ(control->dividerImageForLeftSegmentState(0, pf::ControlStateSelected, BarMetrics::Default), plainDivider);
    control->setContentPositionAdjustment({ 2, 1 }, pf::SegmentedControlSegment::Left, BarMetrics::Default);
    // Set for the default metrics only and found from the compact ones as well.
    EXPECT_EQ(control->contentPositionAdjustmentForSegmentType(pf::SegmentedControlSegment::Left, BarMetrics::Compact),
        (pf::Size { 2, 1 }));
    // A segment type that was never adjusted gives a zero offset, not the value of another type.
    EXPECT_EQ(control->contentPositionAdjustmentForSegmentType(pf::SegmentedControlSegment::Right, BarMetrics::Default),
        (pf::Size { 0, 0 }));
}

TEST_F(BarTouches, ATapSelectsTheSegmentUnderItAndReportsAChange)
{
    auto target = ActionRecorder::create("segments");
    auto control = pf::SegmentedControl::create({ "One", "Two", "Three" });
    control->setFrame(Rect(10, 10, 300, 30));
    control->addTarget(target, "changed:", pf::ControlEventValueChanged);
    window->addSubview(control);
    EXPECT_EQ(control->selectedSegmentIndex(), pf::SegmentedControl::noSegment);
    pf::testing::TouchDriver touches(window);
    // The control starts at x 10 and splits 300 into three segments of 100, so the third runs from
    // 210 to 310. Both taps fall into it.
    touches.tap({ 260, 25 });
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
    touches.tap({ 250, 25 });
    EXPECT_EQ(ActionRecorder::journal(), (std::vector<std::string> { "segments changed:" }))
        << "the selected segment again changes nothing";
    // There are three segments, so 7 is out of range and clears the selection; it is not clamped
    // to the last one.
    control->setSelectedSegmentIndex(7);
    EXPECT_EQ(control->selectedSegmentIndex(), pf::SegmentedControl::noSegment);
}

TEST(TableViewCell, ABackgroundViewFillsTheCellBehindItsOtherViews)
{
    auto cell = pf::TableViewCell::create("c");
    cell->setFrame(Rect(0, 0, 320, 44));
    // The label is fetched first so that the cell already holds a view for the background to go
    // behind.
    auto label = cell->textLabel();
    auto first = pf::View::create(), second = pf::View::create();
    cell->setBackgroundView(first);
    // The front of the list is the view drawn first, so the background lies beneath the others.
    EXPECT_EQ(cell->subviews().front(), first);
    // The view was created without a frame; the cell stretches it over its own bounds.
    EXPECT_EQ(first->frame(), Rect(0, 0, 320, 44));
    cell->setBackgroundView(second);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(cell->subviews(), (std::vector<std::shared_ptr<pf::View>> { second, label }));
    cell->setBackgroundView(nullptr);
    EXPECT_FALSE(second->superview());
}

// Draws a view's layer into a bitmap of the view's size at scale 1, so pixel columns equal points.
// Returns null if no context could be started, and then there is none to end. The bitmap is taken
// before the context ends.
std::shared_ptr<const pf::BitmapImage> rendered(pf::View& view)
{
    auto size = view.bounds().size;
    if (!pf::ImageContext::begin(size, true, 1))
        return nullptr;
    view.layer().renderInContext(*pf::ImageContext::current());
    auto image = pf::ImageContext::image()->bitmap();
    pf::ImageContext::end();
    return image;
}

// Whether any pixel differs in the columns [from, to).
bool columnsDiffer(const pf::BitmapImage& a, const pf::BitmapImage& b, int64_t from, int64_t to)
{
    // The height of the first image is used for both, so the images should be the same size and
    // the column range must lie within them.
    for (int64_t y = 0; y < a.height(); ++y) {
        for (int64_t x = from; x < to; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return true;
        }
    }
    return false;
}

TEST(SegmentedControl, AContentOffsetMovesOnlyItsSegmentsTitle)
{
    auto plain = pf::SegmentedControl::create({ "One", "Two" });
    auto moved = pf::SegmentedControl::create({ "One", "Two" });
    // Set before the segment exists, as a control built empty and filled later does.
    auto late = std::make_shared<pf::SegmentedControl>();
    // The offset is stored for index 1 while the control is empty. It has to survive both
    // insertions, and the one at index 0 must not shift it.
    late->setContentOffsetForSegmentAtIndex({ 6, -1 }, 1);
    late->insertSegmentWithTitle("One", 0, false);
    late->insertSegmentWithTitle("Two", 1, false);
    for (auto* control : { plain.get(), moved.get(), late.get() })
        control->setFrame(Rect(0, 0, 200, 30));
    moved->setContentOffsetForSegmentAtIndex({ 6, -1 }, 1);
    EXPECT_EQ(moved->contentOffsetForSegmentAtIndex(1), (pf::Size { 6, -1 }));
    EXPECT_EQ(moved->contentOffsetForSegmentAtIndex(0), (pf::Size { 0, 0 }));

    auto a = rendered(*plain), b = rendered(*moved), c = rendered(*late);
    ASSERT_TRUE(a && b && c);
    // Each segment is 100 wide. Columns 99 and 100, where the two meet, are left out, so the
    // divider plays no part in the comparison.
    EXPECT_FALSE(columnsDiffer(*a, *b, 0, 99));
    EXPECT_TRUE(columnsDiffer(*a, *b, 101, 200));
    // Setting the offset before or after the segments exist has to give the same picture over the
    // full width.
    EXPECT_FALSE(columnsDiffer(*b, *c, 0, 200));
}

} // namespace
