/*
 * Drives a popover controller through showing, touching and hiding in virtual time, so that a test
 * can stop in the middle of a fade and look at the state there. The fixture puts a touch-counting
 * view into a key window and attaches a delegate that logs its callbacks in order. The popover
 * tests present, advance the clock, act, and then compare the log, the view tree and whether the
 * application ignores touches. The clock must be virtual before a popover is shown, and a fade
 * must run out before the clock is real again. The last test checks the outside-touch recogniser's
 * target records alone.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationPopoverViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace annotations_test;
using pf::Clock;
using pf::Point;
using pf::Rect;
using Log = std::vector<std::string>;

// A popover whose view is 300 x 200, as a nib would make it.
class SizedPopover : public KRAnnotationPopoverViewController {
public:
    // The expected frames and limits below are worked out from this size: half the width is 150,
    // and the full height of 200 lies above the anchor point.
    void loadView() override { setView(pf::View::create(Rect(0, 0, 300, 200))); }
};

// Writes its callbacks into one shared list, so a comparison with the list checks their order and
// also that no extra callback came, an edit included.
class Steps : public KRAnnotationPopoverViewControllerDelegate {
public:
    void willShowAnnotationEditor(KRAnnotationPopoverViewController&) override { log.push_back("willShow"); }
    void didShowAnnotationEditor(KRAnnotationPopoverViewController&) override { log.push_back("didShow"); }
    void willHideAnnotationEditor(KRAnnotationPopoverViewController&) override { log.push_back("willHide"); }
    void didHideAnnotationEditor(KRAnnotationPopoverViewController&) override { log.push_back("didHide"); }
    void editorControllerEditedAnnotationToText(KRAnnotationPopoverViewController&,
        const std::shared_ptr<KRAnnotationProtocol>&, const pf::String& text) override
    {
        log.push_back("edited " + text.utf8());
    }
    Log log;
};

// Counts the touches that reach it.
class TouchTarget : public pf::View {
public:
    using pf::View::View;
    // The touch is not handed on to the base class; counting it is all that happens here.
    void touchesBegan(const pf::TouchSet&, const pf::Event&) override { ++began; }
    int began { 0 };
};

class PopoverTest : public ::testing::Test {
protected:
    // The clock turns virtual and old animations are cleared before the window exists, so no fade
    // starts on real time. The presentation view begins at y 64, which makes its own coordinates
    // differ from the window's.
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        presentation = std::make_shared<TouchTarget>(Rect(0, 64, 768, 900));
        window->addSubview(presentation);
        // Registered under its exact type, as every class whose operations are performed by name.
        KRAnnotationPopoverViewController::registerClass();
        pf::ClassRegistry::shared().registerClass<SizedPopover>(
            "SizedPopover", KRAnnotationPopoverViewController::className_);
        popover = std::make_shared<SizedPopover>();
        steps = std::make_shared<Steps>();
        popover->setDelegate(steps);
        popover->setAnnotation(plainAnnotation(1, "a note"));
    }
    // Runs a fade-out to its end while the clock is still virtual, so that the popover's
    // completion work cannot leak into the next test. The null check is needed because one test
    // gives up its popover.
    void TearDown() override
    {
        if (popover && popover->isShown())
            popover->hide();
        Clock::advance(1);
        pf::testing::runMainUntilIdle();
        Clock::setReal();
    }
    // Leaves the popover fully shown: the clock moves by exactly the fade's length, then the main
    // queue is drained. Tests that look at the fade itself call presentFromRect directly.
    void show(const Rect& rect = Rect(300, 400, 40, 20))
    {
        popover->presentFromRect(rect, presentation);
        Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
        pf::testing::runMainUntilIdle();
    }
    // Tells whether the view is still in the presentation view, which is not the same as isShown:
    // during a fade-out this stays true while isShown is already false.
    bool onScreen() const { return popover->isViewLoaded() && popover->view()->superview() == presentation; }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TouchTarget> presentation;
    std::shared_ptr<KRAnnotationPopoverViewController> popover;
    std::shared_ptr<Steps> steps;
};

// The anchor is the middle of the rect's top edge, pushed into limits that leave 2 points to the
// container. For x these are 20 + 150 + 2 = 172 and 748 - 150 - 2 = 596; the lowest y is 1004 - 2
// = 1002. A rect at (0, 400, 20, 20) has its middle at x 10 and so lands on 172.
TEST_F(PopoverTest, ThePopoverStandsInsideThePresentationViewsOwnSpace)
{
    struct Case {
        const char* name;
        Rect presentationFrame;
        Rect rect;
        int32_t position;
        Point anchor;
    } cases[] = {
        // Container (20, 50, 728, 954) in a full screen view; x limits 172 to 596, y at least 50 + 200 + 2.
        { "no room above, the base class stays above", Rect(0, 0, 768, 1024), Rect(300, 100, 40, 20), 0, { 320, 252 } },
        { "room above", Rect(0, 0, 768, 1024), Rect(300, 400, 40, 20), 0, { 320, 400 } },
        { "centred at x 10", Rect(0, 0, 768, 1024), Rect(0, 400, 20, 20), 0, { 172, 400 } },
        { "centred near the right edge", Rect(0, 0, 768, 1024), Rect(740, 400, 20, 20), 0, { 596, 400 } },
        { "near the bottom", Rect(0, 0, 768, 1024), Rect(300, 1010, 40, 10), 0, { 320, 1002 } },
        // Below a 64-point bar: the limits follow the view's bounds, not its frame (container maximum y 940).
        { "view at (0, 64), near its bottom", Rect(0, 64, 768, 960), Rect(300, 950, 40, 10), 0, { 320, 938 } },
        { "view at (0, 64), no room above", Rect(0, 64, 768, 960), Rect(300, 100, 40, 20), 0, { 320, 252 } },
        { "view at (64, 0), at its left edge", Rect(64, 0, 704, 1024), Rect(0, 400, 20, 20), 0, { 172, 400 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presentation->setFrame(c.presentationFrame);
        EXPECT_EQ(popover->willPresentInPosition(c.rect, *presentation), c.position);
        // Holds in every round only because the round before ran its fade-out to the end and took
        // the view out again.
        EXPECT_FALSE(popover->view()->superview()) << "asking shows nothing";
        popover->presentFromRect(c.rect, presentation);
        EXPECT_EQ(popover->position(), c.position);
        // The rect that was passed in is not kept; what is stored is a 2 x 2 square around the
        // anchor, (319, 399, 2, 2) for the anchor (320, 400).
        EXPECT_EQ(popover->presentationRect(), Rect(c.anchor.x - 1, c.anchor.y - 1, 2, 2));
        EXPECT_EQ(popover->view()->layer().anchorPoint(), Point(0.5, 1));
        EXPECT_EQ(popover->view()->frame(), Rect(c.anchor.x - 150, c.anchor.y - 200, 300, 200))
            << "its bottom middle on the point";
        // The fade-in must end before hide is called, and the fade-out before the next case moves
        // the presentation view.
        Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
        popover->hide();
        Clock::advance(1);
        pf::testing::runMainUntilIdle();
    }
}

// The main queue is not drained after the clock moves: the end of the fade, with its didShow
// callback, runs inside the advance itself.
TEST_F(PopoverTest, TouchesAreHeldBackWhileItFadesInAndItCountsAsShownAfterwards)
{
    auto application = pf::Application::sharedApplication();
    popover->presentFromRect(Rect(300, 400, 40, 20), presentation);
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(steps->log, Log({ "willShow" }));
    Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->view()->alpha(), 1);
    EXPECT_EQ(popover->hideGestureRecognizer()->view(), presentation) << "watching from the presentation view";
    EXPECT_EQ(steps->log, Log({ "willShow", "didShow" }));
}

TEST_F(PopoverTest, ATouchInsideKeepsItAndOneOutsideHidesItAndStillReachesTheViewBelow)
{
    show();
    pf::testing::TouchDriver fingers(window);
    // Converting to a null view gives window coordinates, which is what the touch driver takes.
    // The popover's (170, 200) in the presentation view is (170, 264) in the window.
    Rect frame = popover->view()->convertRectToView(popover->view()->bounds(), nullptr);
    fingers.tap({ frame.midX(), frame.midY() });
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(onScreen());

    // Read after the inside tap, so that the difference measures the outside tap alone.
    int before = presentation->began;
    fingers.tap({ 20, 900 });
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(presentation->began, before + 1) << "the recogniser failed, so the touch went on";
    // didHide is reported at once, while the view is still fading. The presentation view and rect
    // are cleared just as early; the view and the block on touches stay until the fade has ended.
    EXPECT_EQ(steps->log, Log({ "willShow", "didShow", "willHide", "didHide" }));
    EXPECT_EQ(popover->presentationView(), nullptr);
    EXPECT_TRUE(popover->presentationRect().isNull());
    EXPECT_TRUE(onScreen()) << "fading out";
    EXPECT_TRUE(pf::Application::sharedApplication()->isIgnoringInteractionEvents());
    Clock::advance(1);
    EXPECT_FALSE(onScreen());
    EXPECT_FALSE(pf::Application::sharedApplication()->isIgnoringInteractionEvents());
}

// The extra view starts at y 964, right where the presentation view ends (64 + 900). The second
// finger is outside the popover too, but as another touch is already down the recogniser begins
// instead of failing, and the popover stays even after both fingers are lifted.
TEST_F(PopoverTest, ASecondFingerLandingOutsideBeginsTheRecogniserWithoutHiding)
{
    auto elsewhere = std::make_shared<TouchTarget>(Rect(0, 964, 768, 60));
    window->addSubview(elsewhere);
    show();
    pf::testing::TouchDriver fingers(window);
    fingers.down(0, { 100, 1000 }); // outside the presentation view: the recogniser never sees it
    fingers.down(1, { 20, 900 });
    EXPECT_EQ(popover->hideGestureRecognizer()->state(), pf::GestureRecognizerState::Began);
    EXPECT_TRUE(popover->isShown());
    fingers.up(1);
    fingers.up(0);
    EXPECT_TRUE(popover->isShown());
}

// The end of the interrupted fade-out must neither remove the view nor leave touches blocked,
// although it belongs to a hide that really began. The checks come after both fades would be over.
TEST_F(PopoverTest, ShownAgainWhileItFadesOutItStaysShown)
{
    show();
    popover->hide();
    Clock::advance(0.1);
    popover->presentFromRect(Rect(300, 400, 40, 20), presentation);
    Clock::advance(0.4); // 0.5 s after the hide began, long past the old fade's end
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(onScreen());
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->view()->alpha(), 1);
    EXPECT_FALSE(pf::Application::sharedApplication()->isIgnoringInteractionEvents());
}

TEST_F(PopoverTest, TheHideNotificationHidesItFromAnyThreadOnTheMainQueue)
{
    show();
    pf::NotificationCenter::defaultCenter()->post(KRAnnotationPopoverShouldHideNotification);
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(popover->isShown());
    // Cleared so that an empty log afterwards means that neither the second notification nor the
    // direct hide called the delegate.
    steps->log.clear();
    pf::NotificationCenter::defaultCenter()->post(KRAnnotationPopoverShouldHideNotification);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(steps->log.empty()) << "a hidden popover no longer listens";
    popover->hide();
    EXPECT_TRUE(steps->log.empty()) << "hiding a hidden popover does nothing";
}

// show has already led to one didShow, which installed the recogniser. Calling it again by hand
// must raise before a second one is added.
TEST_F(PopoverTest, ASecondHideRecogniserIsAContractViolation)
{
    show();
    try {
        popover->didShow();
        FAIL() << "no assertion";
    } catch (const pf::Exception& exception) {
        EXPECT_EQ(exception.reason(), "Adding gesture to popover that already has a hide gesture");
    }
}

// The test drops its own reference in the middle of the fade-in, so from then on the popover is
// kept alive by itself alone. It must last through hide and be released once the fade-out has
// ended, or each presentation would leak a controller.
TEST_F(PopoverTest, ItKeepsItselfAliveUntilItsFadeOutEnds)
{
    std::weak_ptr<KRAnnotationPopoverViewController> weak = popover;
    popover->presentFromRect(Rect(300, 400, 40, 20), presentation);
    popover.reset();
    Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
    ASSERT_FALSE(weak.expired());
    // The temporary from lock owns the popover until the call returns; afterwards the test holds
    // no reference again.
    weak.lock()->hide();
    EXPECT_FALSE(weak.expired());
    Clock::advance(1);
    pf::testing::runMainUntilIdle();
    EXPECT_TRUE(weak.expired());
}

// Each case starts with four records: hide and dismiss for each of two targets. A null target or a
// null action matches everything in its place, so a null target with "hide" removes one record
// from each target and leaves 2.
TEST(TouchOutsideRecognizer, RecordsAreMatchedByTargetIdentityAndAction)
{
    auto first = pf::View::create();
    auto second = pf::View::create();
    auto third = pf::View::create();
    struct Case {
        const char* name;
        const pf::Object* target;
        pf::String action;
        size_t left;
    } cases[] = {
        { "one target and action", first.get(), "hide", 3 },
        { "every action of a target", first.get(), pf::String(), 2 },
        { "an action of every target", nullptr, "hide", 2 },
        { "everything", nullptr, pf::String(), 0 },
        { "a target it does not hold", third.get(), "hide", 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the removal changes the records. The pair given at
        // creation counts as a record, which is why the first addTarget adds nothing.
        auto recognizer = KRTouchOutsideViewGestureRecognizer::create(first, "hide", nullptr);
        recognizer->addTarget(first, "hide");
        recognizer->addTarget(first, "dismiss");
        recognizer->addTarget(second, "hide");
        recognizer->addTarget(second, "dismiss");
        EXPECT_EQ(recognizer->targetCount(), 4u) << "the same pair twice is one record";
        recognizer->removeTarget(c.target, c.action);
        EXPECT_EQ(recognizer->targetCount(), c.left);
    }
}

} // namespace
