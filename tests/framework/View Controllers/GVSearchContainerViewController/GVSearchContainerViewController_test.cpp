/*
 * Checks a container that places a search bar above a scrolling list and moves it with the list's
 * offset. The list controller hands the end of each drag to a block from the container, which
 * decides whether the bar is revealed or hidden. That choice sets the top inset: the guide alone,
 * or the guide plus the bar's 44 points. The tests drive this by touches or by calling the block
 * directly, then let the virtual clock finish the movement. Header handling, the navigation bar,
 * teardown and a content without a scroll view are covered too.
 */
#include "framework/View Controllers/GVSearchContainerViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Clock;
using pf::EdgeInsets;
using pf::Point;
using pf::Rect;

// A list controller whose scroll view hands the end of each drag to the container's block.
class ListController : public pf::ViewController, public GVSearchContentController, public pf::ScrollViewDelegate {
public:
    // The content is far taller than the view, so it can scroll. The controller passes itself as
    // delegate through its shared pointer, so it must already be owned by one when the view loads.
    void loadView() override
    {
        scroll = std::make_shared<pf::ScrollView>(Rect(0, 0, 320, 480));
        scroll->setContentSize({ 320, 2000 });
        scroll->setScrollDelegate(std::dynamic_pointer_cast<pf::ScrollViewDelegate>(shared_from_this()));
        setView(scroll);
    }
    // Asking for the view first makes sure it is loaded; before that the scroll pointer is null.
    std::shared_ptr<pf::ScrollView> contentScrollView() override
    {
        view();
        return scroll;
    }
    void setContentScrollViewWillEndBlock(WillEndDraggingBlock newBlock) override { block = std::move(newBlock); }
    void configureSearchContainerViewController(GVSearchContainerViewController&) override { ++configured; }
    // Three answers are possible: yes, no, or unset when the content does not say.
    std::optional<bool> hasHeaderView() override { return header; }
    // The target is handed on as a pointer, so the block can change where the list comes to rest.
    // After the container takes its block back, the drag ends without it.
    void scrollViewWillEndDragging(pf::ScrollView& scrollView, Point velocity, Point* target) override
    {
        if (block)
            block(scrollView, velocity, target);
    }

    std::shared_ptr<pf::ScrollView> scroll;
    WillEndDraggingBlock block;
    std::optional<bool> header;
    int configured { 0 };
};

class GVSearchContainerTest : public ::testing::Test {
protected:
    // Builds a fresh window and list. Some tests call it again in mid-run to start over with
    // untouched insets and offsets.
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        list = std::make_shared<ListController>();
        list->setTabBarItem({ "Search", nullptr, 7 });
    }
    void TearDown() override
    {
        pf::testing::resetAnimations();
        pf::testing::runMainUntilIdle();
        Clock::setReal();
    }

    // A container with a 64-point top guide, on screen and appeared.
    std::shared_ptr<GVSearchContainerViewController> shown()
    {
        auto container = GVSearchContainerViewController::create(list);
        container->setTopLayoutGuideLength(64);
        window->addSubview(container->view());
        container->viewWillAppear(false);
        // The list rests where the offset is the negative of its top inset, here 64, so its first
        // row starts just below the guide.
        list->scroll->setContentOffset({ 0, -64 });
        return container;
    }
    double barY(GVSearchContainerViewController& container) { return container.searchBar()->frame().origin.y; }
    void settle() { Clock::advance(2); }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ListController> list;
};

TEST_F(GVSearchContainerTest, TakesItsContentAsAChildAndBuildsTheBarAboveIt)
{
    auto container = GVSearchContainerViewController::create(list);
    // Creation alone already links the two controllers: the tab bar item is taken over and the
    // drag block is in place before a view is loaded.
    EXPECT_EQ(list->parentViewController(), container);
    EXPECT_FALSE(container->automaticallyAdjustsScrollViewInsets());
    EXPECT_EQ(container->tabBarItem(), list->tabBarItem());
    EXPECT_TRUE(list->block) << "the content got the will-end-dragging block";

    auto view = container->view();
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 480));
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], list->view());
    EXPECT_EQ(view->subviews()[1], container->searchBar()) << "the bar lies above the content";
    // The bar starts one full height above the top edge, out of sight, until an offset moves it.
    EXPECT_EQ(container->searchBar()->frame(), Rect(0, -44, 320, 44));
    EXPECT_EQ(container->searchBar()->delegate(), container);
    EXPECT_EQ(list->configured, 1);
    // Following the offset begins with the loading of the view. The teardown test relies on this
    // when it loads the view before releasing the container.
    EXPECT_TRUE(container->observesContentOffset());
    EXPECT_EQ(container->contentScrollView(), list->scroll);

    // Both refusals happen at creation: for a missing content, and for a controller that lacks the
    // search content interface.
    EXPECT_THROW(GVSearchContainerViewController::create(nullptr), pf::Exception);
    EXPECT_THROW(GVSearchContainerViewController::create(pf::ViewController::create()), pf::Exception)
        << "a content that is no search content controller";
}

TEST_F(GVSearchContainerTest, APullPastTheBarRevealsItAndTheListSettlesBelowIt)
{
    auto container = shown();
    EXPECT_EQ(list->scroll->contentInset().top, 64);
    // The guide ends at 64 and the bar is 44 high, so its top is at 20 and its lower edge meets
    // the guide.
    EXPECT_EQ(barY(*container), 20) << "hidden just above the guide";

    pf::testing::TouchDriver driver(window);
    // The finger moves down by 56 points and stops before it lifts, with a release velocity of
    // zero. From the resting offset of -64 this gives -120.
    driver.dragWithReleaseVelocity({ 160, 100 }, { 160, 156 }, 4, 0.4, { 0, 0 });
    EXPECT_EQ(list->scroll->contentOffset().y, -120) << "pulled";
    // The bar's lower edge stays at the top of the content, which is at 120, so its own top is 76.
    EXPECT_EQ(barY(*container), 120 - 44) << "the bar rides on the offset";
    EXPECT_TRUE(container->insetsAdjusted());
    // The guide's 64 and the bar's 44 make 108. The scroll indicators get the same insets, so they
    // do not run beneath the bar.
    EXPECT_EQ(list->scroll->contentInset(), (EdgeInsets { 108, 0, 0, 0 }));
    EXPECT_EQ(list->scroll->scrollIndicatorInsets(), (EdgeInsets { 108, 0, 0, 0 }));
    settle();
    // The offset returns from -120 to the new resting place, the negative of the 108 inset, and
    // the bar comes to lie at 108 less 44.
    EXPECT_EQ(list->scroll->contentOffset().y, -108);
    EXPECT_EQ(barY(*container), 64) << "revealed just below the guide";
}

TEST_F(GVSearchContainerTest, TheEndOfADragSnapsTheBarByWhereTheListWasLeft)
{
    // The resting offset is -64. Offsets up to 39 points from it on either side, such as -100 or
    // -25, count as at rest and hide the bar. At 40 points the result changes: -104 is a pull and
    // reveals it, while -24 is inside the content and keeps the state as it was.
    struct Case {
        bool revealed;
        double releasedAt;
        bool revealedAfter;
    } cases[] = {
        { true, -100, false }, // within 39 points of -64: hide
        { false, -104, true }, // pulled past the bar: reveal
        { false, 0, false }, // in the content: nothing
        { true, 0, true },
        { false, -100, false }, // at rest and hidden already
        { true, -104, true }, // pulled and revealed already
        { true, -25, false }, // the near edge of the resting band
        { true, -24, true },
    };
    for (const Case& c : cases) {
        // Each case needs its own window, list and container, since insets and offset would carry
        // over. The fixture's own steps are therefore repeated inside the loop.
        SetUp();
        auto container = shown();
        // The starting state is set before the offset, so the offset under test is the last thing
        // written.
        container->setInsetsAdjusted(c.revealed);
        list->scroll->setContentOffset({ 0, c.releasedAt });
        Point target = list->scroll->contentOffset();
        // The block is called as the scroll view would call it at the end of a drag, with no
        // velocity, which leaves the release position as the deciding input.
        list->block(*list->scroll, { 0, 0 }, &target);
        // The clock moves by exactly the length of the snap, so the state must be final at that
        // moment.
        Clock::advance(GVSearchContainerViewController::snapDuration);
        EXPECT_EQ(container->insetsAdjusted(), c.revealedAfter) << c.revealed << " " << c.releasedAt;
        EXPECT_EQ(list->scroll->contentInset().top, c.revealedAfter ? 108 : 64) << c.revealed << " " << c.releasedAt;
        TearDown();
    }
}

TEST_F(GVSearchContainerTest, AContentWithItsOwnHeaderLeavesTheGuidesOutOfTheInsets)
{
    // A content with its own header looks after the guide itself. The inset then starts at 0 in
    // place of 64, and revealing the bar adds its 44 alone.
    list->header = true;
    auto container = shown();
    EXPECT_FALSE(container->usesLayoutGuide());
    EXPECT_EQ(list->scroll->contentInset().top, 0);
    container->setInsetsAdjusted(true);
    EXPECT_EQ(list->scroll->contentInset().top, 44);

    // Without a header the bottom guide counts too.
    SetUp();
    list->header = false;
    auto plain = GVSearchContainerViewController::create(list);
    // The top guide is left unset, so the 49 points at the bottom are the sole inset.
    plain->setBottomLayoutGuideLength(49);
    plain->view();
    plain->viewWillAppear(false);
    EXPECT_TRUE(plain->usesLayoutGuide());
    EXPECT_EQ(list->scroll->contentInset(), (EdgeInsets { 0, 0, 49, 0 }));
}

TEST_F(GVSearchContainerTest, TheSameFlagChangesNothingButALayoutPassReappliesTheInsets)
{
    auto container = shown();
    // The odd insets serve as a marker: if they are still there after the call, nothing was
    // written.
    list->scroll->setContentInset({ 5, 0, 5, 0 });
    container->setInsetsAdjusted(false);
    EXPECT_EQ(list->scroll->contentInset(), (EdgeInsets { 5, 0, 5, 0 }));
    // A layout pass may follow a change of the guides, so it applies the insets even though the
    // flag is the same, and the marker gives way to the 64 of the guide.
    container->viewDidLayoutSubviews();
    EXPECT_EQ(list->scroll->contentInset(), (EdgeInsets { 64, 0, 0, 0 }));
}

TEST_F(GVSearchContainerTest, TypingASearchHidesTheNavigationBarAndCancelBringsItBack)
{
    auto container = GVSearchContainerViewController::create(list);
    auto navigation = pf::NavigationController::create(container);
    navigation->view()->setFrame(Rect(0, 0, 320, 480));
    window->addSubview(navigation->view());
    container->viewWillAppear(false);
    // No guide length is set here, so the revealed bar needs an inset of 44, and an offset of -44
    // puts it at y 0, as asserted below.
    container->setInsetsAdjusted(true);
    list->scroll->setContentOffset({ 0, -44 });
    auto bar = container->searchBar();
    ASSERT_EQ(bar->frame().origin.y, 0);
    ASSERT_FALSE(navigation->isNavigationBarHidden());

    // Frames must be final before the position of the field is read, or the tap could land beside
    // it.
    window->layoutIfNeeded();
    pf::testing::TouchDriver driver(window);
    // Converting to a null view gives window coordinates, which is what the touch driver works in.
    Rect field = bar->searchField()->convertRectToView(bar->searchField()->bounds(), nullptr);
    driver.tap({ field.midX(), field.midY() });
    EXPECT_TRUE(bar->searchField()->isFirstResponder());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(bar->showsCancelButton());
    // Gives the movements begun by the tap time to end, so the cancel button is measured at its
    // final place.
    Clock::advance(1);

    Rect cancel = bar->cancelButton()->convertRectToView(bar->cancelButton()->bounds(), nullptr);
    driver.tap({ cancel.midX(), cancel.midY() });
    EXPECT_FALSE(bar->searchField()->isFirstResponder());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(bar->showsCancelButton());
}

TEST_F(GVSearchContainerTest, TeardownGivesTheContentBackWholeAndStopsFollowingIt)
{
    auto container = GVSearchContainerViewController::create(list);
    container->view();
    // This was the last strong reference. Neither the window nor a navigation controller holds the
    // container in this test, so it is destroyed here.
    container.reset();
    EXPECT_FALSE(list->block) << "the block was taken back";
    // The list outlives its container and must not keep pointing to it; it could be given to a new
    // container after this.
    EXPECT_EQ(list->parentViewController(), nullptr);
    // No observer is left to reach the freed container.
    list->scroll->setContentOffset({ 0, -30 });
    // The new offset stays as it was set, so the list scrolls on its own again.
    EXPECT_EQ(list->scroll->contentOffset().y, -30);
}

TEST_F(GVSearchContainerTest, AContentWithoutAScrollViewLeavesTheBarWhereItWasBuilt)
{
    // Meets the interface with the least it can: no scroll view, and a block that is dropped.
    class Bare : public pf::ViewController, public GVSearchContentController {
    public:
        std::shared_ptr<pf::ScrollView> contentScrollView() override { return nullptr; }
        void setContentScrollViewWillEndBlock(WillEndDraggingBlock) override { }
        void configureSearchContainerViewController(GVSearchContainerViewController&) override { }
    };
    auto container = GVSearchContainerViewController::create(std::make_shared<Bare>());
    container->view();
    container->viewWillAppear(false);
    // There is no scroll view to take an inset and no offset to follow, so the change must pass
    // without touching a null pointer and the bar keeps its first frame.
    container->setInsetsAdjusted(true);
    EXPECT_EQ(container->contentScrollView(), nullptr);
    EXPECT_EQ(container->searchBar()->frame(), Rect(0, -44, 320, 44));
}

} // namespace
