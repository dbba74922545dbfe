/*
 * Checks how a view controller is presented under different modal styles, and how a popover either
 * stays one or adapts to another style on a compact device. Two controllers write their appearance
 * callbacks to one shared log, so tests can compare the order across presenter and presented. A
 * recording delegate supplies the adaptive answer and notes what it is told. Device idiom, clock
 * and animations are global state, so the fixture sets them up before each test and puts them back
 * afterwards. Timed tests move the virtual clock by hand to see when completions run.
 */
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <ostream>

namespace pf {
// So that a failing comparison names the style.
inline void PrintTo(ModalPresentationStyle style, std::ostream* out)
{
    *out << static_cast<int64_t>(style);
}
} // namespace pf

namespace {

using pf::Clock;
using pf::ModalPresentationStyle;
using pf::Rect;
using pf::ViewController;
using Lines = std::vector<std::string>;

// Logs by reference, so presenter and presented append to the same list and their calls interleave
// in real order. The name prefix tells them apart.
class Noting : public ViewController {
public:
    Noting(Lines& log, std::string name)
        : log(log)
        , name(std::move(name))
    {
    }
    void viewWillAppear(bool) override { log.push_back(name + " willAppear"); }
    void viewDidAppear(bool) override { log.push_back(name + " didAppear"); }
    void viewWillDisappear(bool) override { log.push_back(name + " willDisappear"); }
    void viewDidDisappear(bool) override { log.push_back(name + " didDisappear"); }
    Lines& log;
    std::string name;
};

// Plays the popover's delegate. The answer is handed back as it stands, so an unset one means the
// delegate expresses no choice, which differs from answering None.
class Adapting : public pf::PopoverPresentationControllerDelegate {
public:
    std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        pf::PopoverPresentationController&) override
    {
        ++asked;
        return answer;
    }
    void willPresentWithAdaptiveStyle(pf::PopoverPresentationController&, ModalPresentationStyle style,
        pf::TransitionCoordinator& coordinator) override
    {
        willPresent.push_back(style);
        // Left empty, no animation or completion is registered with the coordinator, so tests that
        // don't set it see a plain presentation.
        if (alongside)
            coordinator.animateAlongsideTransition(alongside, [this] { ++alongsideCompleted; });
    }
    void popoverPresentationControllerDidDismissPopover(pf::PopoverPresentationController& popover) override
    {
        ++didDismiss;
        // Read inside the callback, because the question is whether the link to the presenter is
        // already gone at that moment.
        presenterAtDismiss = popover.presentingViewController();
    }
    std::optional<ModalPresentationStyle> answer;
    std::function<void()> alongside;
    int asked { 0 };
    int didDismiss { 0 };
    int alongsideCompleted { 0 };
    std::shared_ptr<ViewController> presenterAtDismiss;
    std::vector<ModalPresentationStyle> willPresent;
};

class PresentationStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        // The current device is shared between tests, so its idiom is saved here for TearDown to
        // restore.
        savedIdiom = pf::Device::current().idiom();
        window = pf::Window::create(Rect(0, 0, 768, 1024));
        root = std::make_shared<Noting>(log, "root");
        window->setRootViewController(root);
        button = pf::View::create(Rect(600, 40, 44, 44));
        // The button must sit in the window's view tree, since a popover whose source has no
        // window raises.
        root->view()->addSubview(button);
        sheet = std::make_shared<Noting>(log, "sheet");
        delegate = std::make_shared<Adapting>();
        // Drops anything the root logged while it was being installed, so tests start from an
        // empty log.
        log.clear();
    }
    void TearDown() override
    {
        window.reset();
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Device::current().setIdiom(savedIdiom);
        Clock::setReal();
    }

    std::shared_ptr<pf::PopoverPresentationController> asPopover()
    {
        // The style has to come first: under other styles popoverPresentationController() returns
        // null and the calls below would have no object. Calling this again reuses the same
        // controller, which is kept across style changes, and sets its source, directions and
        // delegate afresh.
        sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
        auto popover = sheet->popoverPresentationController();
        popover->setSourceView(button);
        popover->setSourceRect(button->bounds());
        popover->setPermittedArrowDirections(pf::PopoverArrowDirectionUp);
        popover->setDelegate(delegate);
        sheet->setPreferredContentSize({ 320, 400 });
        return popover;
    }

    bool coversWindow() const
    {
        // The window test comes first so that the conversion runs only for a view that is in this
        // window. Comparing in window coordinates also catches a view of the right size at the
        // wrong place.
        return sheet->view()->window() == window
            && sheet->view()->convertRectToView(sheet->view()->bounds(), window.get()) == window->bounds();
    }

    pf::UserInterfaceIdiom savedIdiom {};
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<Noting> root;
    std::shared_ptr<pf::View> button;
    std::shared_ptr<Noting> sheet;
    std::shared_ptr<Adapting> delegate;
    Lines log;
};

// The three styles all cover the window, so covering alone does not decide whether the presenter
// gets disappearance calls. Only FullScreen sends them, and even then its view stays in the
// window.
TEST_F(PresentationStyleTest, OnlyStylesThatTakeThePresentersPlaceMakeItDisappear)
{
    struct Case {
        ModalPresentationStyle style;
        bool presenterDisappears;
    } cases[] = {
        { ModalPresentationStyle::FullScreen, true },
        { ModalPresentationStyle::OverFullScreen, false },
        { ModalPresentationStyle::BlurOverFullScreen, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int64_t>(test.style));
        log.clear();
        sheet->setModalPresentationStyle(test.style);
        root->presentViewController(sheet, false);
        EXPECT_TRUE(coversWindow());
        EXPECT_EQ(root->view()->window(), window) << "the presenter's view stays in the window";
        // The calls pair up by phase: both "will" lines come before either "did" line, with the
        // sheet ahead of the root. Dismissal keeps that order with the directions swapped.
        Lines expected = test.presenterDisappears
            ? Lines { "sheet willAppear", "root willDisappear", "sheet didAppear", "root didDisappear" }
            : Lines { "sheet willAppear", "sheet didAppear" };
        EXPECT_EQ(log, expected);
        log.clear();
        // Asked of the presented controller itself, which ends its own presentation. Without
        // animation it is over on return, so the next case can present the same sheet.
        sheet->dismissViewControllerAnimated(false);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(sheet->view()->window(), nullptr);
        expected = test.presenterDisappears
            ? Lines { "sheet willDisappear", "root willAppear", "sheet didDisappear", "root didAppear" }
            : Lines { "sheet willDisappear", "sheet didDisappear" };
        EXPECT_EQ(log, expected);
    }
}

TEST_F(PresentationStyleTest, APopoverControllerExistsOnlyUnderThePopoverStyleAndIsKept)
{
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->presentedViewController(), sheet);
    EXPECT_EQ(popover->permittedArrowDirections(), pf::PopoverArrowDirectionAny);
    sheet->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
    // The same object comes back after the style was changed away and back, so settings made on it
    // are not lost.
    EXPECT_EQ(sheet->popoverPresentationController(), popover);
}

TEST_F(PresentationStyleTest, ARegularEnvironmentShowsThePopoverAtItsSourceWithoutAskingToAdapt)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    auto popover = asPopover();
    bool done = false;
    root->presentViewController(sheet, true, [&] { done = true; });
    // On a regular device there is nothing to adapt, so the delegate is not asked, but it is still
    // told the style about to be used.
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_EQ(delegate->willPresent, (std::vector { ModalPresentationStyle::Popover }));
    auto shown = popover->popoverView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->window(), window);
    EXPECT_EQ(popover->arrowDirection(), pf::PopoverArrowDirectionUp);
    // The button covers y 40 to 84, so the popover's top edge is at 84.
    EXPECT_DOUBLE_EQ(shown->frame().minY(), button->frame().maxY()) << "the arrow stands on the button's foot";
    EXPECT_EQ(sheet->view()->bounds().size, (pf::Size { 320, 400 })) << "the preferred content size";
    EXPECT_EQ(sheet->presentingViewController(), root);
    pf::testing::runMainUntilIdle();
    // After 0.1 s the fade is still running; at 0.1 + 0.15 = 0.25 s it must have ended and called
    // the completion.
    Clock::advance(0.1);
    EXPECT_FALSE(done) << "the popover fades in";
    Clock::advance(0.15);
    EXPECT_TRUE(done);
    EXPECT_EQ(log, (Lines { "sheet willAppear", "sheet didAppear" })) << "the presenter stays";
}

// An unset answer falls back to FullScreen, so the root disappears. None means no adaptation, so
// the popover is shown even on a phone.
TEST_F(PresentationStyleTest, ACompactEnvironmentAdaptsThePopoverAsTheDelegateAnswers)
{
    struct Case {
        const char* what;
        std::optional<ModalPresentationStyle> answer;
        ModalPresentationStyle shown;
        bool presenterDisappears;
    } cases[] = {
        { "over full screen", ModalPresentationStyle::OverFullScreen, ModalPresentationStyle::OverFullScreen, false },
        { "no answer", std::nullopt, ModalPresentationStyle::FullScreen, true },
        { "none keeps the popover", ModalPresentationStyle::None, ModalPresentationStyle::Popover, false },
    };
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Phone);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        log.clear();
        delegate->willPresent.clear();
        delegate->answer = test.answer;
        // Fetched before presenting and checked afterwards: the controller exists in all three
        // cases, but has a popover view only where the popover style was really used.
        auto popover = asPopover();
        root->presentViewController(sheet, false);
        EXPECT_EQ(delegate->willPresent, (std::vector { test.shown }));
        EXPECT_EQ(popover->popoverView() != nullptr, test.shown == ModalPresentationStyle::Popover);
        EXPECT_EQ(coversWindow(), test.shown != ModalPresentationStyle::Popover);
        EXPECT_EQ(std::count(log.begin(), log.end(), "root willDisappear"), test.presenterDisappears ? 1 : 0);
        EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::Popover) << "the style asked for stays";
        sheet->dismissViewControllerAnimated(false);
        EXPECT_EQ(sheet->view()->window(), nullptr);
        EXPECT_EQ(popover->popoverView(), nullptr);
    }
    // Three cases, three questions: the delegate is asked once per presentation, and its answer is
    // not remembered.
    EXPECT_EQ(delegate->asked, 3);
}

TEST_F(PresentationStyleTest, TraitsOverrideTheDeviceIdiomWhenAdapting)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    delegate->answer = ModalPresentationStyle::OverFullScreen;
    auto popover = asPopover();
    // On a Pad the delegate would not be asked. The compact override makes the presentation adapt,
    // so its answer takes effect.
    popover->setOverrideTraitCollection(pf::TraitCollection { pf::UserInterfaceSizeClass::Compact });
    root->presentViewController(sheet, false);
    EXPECT_EQ(delegate->willPresent, (std::vector { ModalPresentationStyle::OverFullScreen }));
    EXPECT_TRUE(coversWindow());
}

TEST_F(PresentationStyleTest, ATapOutsideDismissesThePopoverAndThenTellsTheDelegate)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    asPopover();
    root->presentViewController(sheet, false);
    log.clear();
    // The popover hangs from the button's foot at y 84 with content 400 high, so a tap at y 900
    // falls well below it.
    pf::testing::TouchDriver(window).tap({ 20, 900 });
    // The dismissal may still be under way when the tap returns, so the main loop runs until the
    // delegate has been told.
    pf::testing::runMainUntil([&] { return delegate->didDismiss > 0; }, 1);
    EXPECT_EQ(delegate->didDismiss, 1);
    // Null is also this field's initial value; the count checked just above is what shows the
    // callback ran.
    EXPECT_EQ(delegate->presenterAtDismiss, nullptr) << "told once the dismissal is over";
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->view()->window(), nullptr);
    EXPECT_EQ(log, (Lines { "sheet willDisappear", "sheet didDisappear" }));

    // The style, source and delegate set earlier still hold, so the sheet can be presented again
    // as it is. The count must then stay at 1 through a dismissal made by code.
    root->presentViewController(sheet, false);
    sheet->dismissViewControllerAnimated(true);
    Clock::advance(0.3);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->didDismiss, 1) << "a dismissal the code asks for is not reported";
}

TEST_F(PresentationStyleTest, APopoverWithoutASourceInAWindowRaisesAndPresentsNothing)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
    auto popover = asPopover();
    // A view that was never added to a window cannot place the popover, and neither can a null
    // source. Both must raise before the controllers are linked or an appearance call is sent,
    // which the checks at the end confirm.
    popover->setSourceView(pf::View::create(Rect(0, 0, 10, 10)));
    EXPECT_THROW(root->presentViewController(sheet, false), pf::Exception);
    popover->setSourceView(nullptr);
    EXPECT_THROW(root->presentViewController(sheet, false), pf::Exception);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(PresentationStyleTest, TheCoordinatorsAlongsideAnimationsRunWithThePresentation)
{
    pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Phone);
    delegate->answer = ModalPresentationStyle::OverFullScreen;
    auto dimmer = pf::View::create(Rect(0, 0, 10, 10));
    // Changing alpha inside the coordinator's block is what makes it animate. The dimmer need not
    // be in the window for its layer to receive the animation.
    delegate->alongside = [&] { dimmer->setAlpha(0.5); };
    asPopover();
    bool done = false;
    // The completion writes to locals by reference, so the transition has to finish before the
    // test body returns. Checking done at the end also proves that the expectation inside was
    // reached.
    root->presentViewController(sheet, true, [&] {
        done = true;
        EXPECT_EQ(delegate->alongsideCompleted, 1) << "the coordinator's completions come first";
    });
    EXPECT_FALSE(dimmer->layer().animationKeys().empty()) << "animated with the presentation";
    // The property holds its final value at once, while the animation on the layer is still
    // pending.
    EXPECT_DOUBLE_EQ(dimmer->alpha(), 0.5);
    pf::testing::runMainUntilIdle();
    Clock::advance(0.31);
    EXPECT_TRUE(done);
}

TEST_F(PresentationStyleTest, ThePopoverDelegateIsHeldWeakly)
{
    auto popover = asPopover();
    // The fixture held the only lasting reference, so letting it go destroys the delegate and the
    // popover must then report null. Whoever sets a delegate has to keep it alive.
    delegate.reset();
    EXPECT_EQ(popover->delegate(), nullptr);
}

} // namespace
