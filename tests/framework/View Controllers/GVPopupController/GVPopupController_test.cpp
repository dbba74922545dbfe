/*
 * Follows a popup controller through presenting, replacing and dismissing popups on a virtual
 * clock. The popups and the delegate write into one shared log, so the order of appearance calls,
 * delegate calls and completion can be compared as a single list. What must happen at once is
 * checked before the clock moves, and what waits for an animation is checked after. Other tests
 * cover a tap on the mask, a popup shown again during its fade, and refused arguments.
 */
#include "framework/View Controllers/GVPopupController.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::Clock;
using pf::Rect;
using pf::ViewController;
using Log = std::vector<std::string>;

// Logs each appearance call as name, event and YES or NO for animated, for example "P willAppear
// YES". The note is written before the base class runs, so anything the base class sets off comes
// later in the log.
class Popup : public ViewController {
public:
    Popup(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    // The size is fixed and smaller than the 320 by 480 parent, which leaves part of the mask
    // uncovered for the tap test.
    void loadView() override { setView(pf::View::create(Rect(0, 0, 100, 60))); }
    void viewWillAppear(bool animated) override
    {
        note("willAppear", animated);
        ViewController::viewWillAppear(animated);
    }
    void viewDidAppear(bool animated) override
    {
        note("didAppear", animated);
        ViewController::viewDidAppear(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        note("willDisappear", animated);
        ViewController::viewWillDisappear(animated);
    }
    void viewDidDisappear(bool animated) override
    {
        note("didDisappear", animated);
        ViewController::viewDidDisappear(animated);
    }

private:
    void note(const char* what, bool animated) { m_log.push_back(m_name + " " + what + (animated ? " YES" : " NO")); }
    std::string m_name;
    Log& m_log;
};

// Writes to the same log as the popups, which is what lets a test see where the delegate calls
// fall between the appearance calls.
class Watcher : public GVPopupControllerDelegate {
public:
    explicit Watcher(Log& log)
        : m_log(log)
    {
    }
    void popupControllerWillDismissPopup(GVPopupController&) override { m_log.push_back("willDismiss"); }
    void popupControllerDidDismissPopup(GVPopupController&) override { m_log.push_back("didDismiss"); }

private:
    Log& m_log;
};

class GVPopupControllerTest : public ::testing::Test {
protected:
    // The clock is made virtual before anything is created, so no animation can start on real
    // time. The parent is placed in a window at a known size, as centres and touches depend on it.
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        parent = ViewController::create();
        window->setRootViewController(parent);
        parent->view()->setFrame(Rect(0, 0, 320, 480));
        controller = GVPopupController::create();
        controller->setTransitionStyle(1);
        watcher = std::make_shared<Watcher>(log);
        controller->setDelegate(watcher);
        first = std::make_shared<Popup>("P", log);
        second = std::make_shared<Popup>("Q", log);
    }
    // Pending fades are run to their end while the controller and window still exist; then both
    // are released and the real clock is restored.
    void TearDown() override
    {
        advanceBy(5);
        controller.reset();
        window.reset();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // The queue is drained first so that work waiting in it can start its timers from the present
    // time. The second drain handles what came due during the jump.
    void advanceBy(double seconds)
    {
        pf::testing::runMainUntilIdle();
        Clock::advance(seconds);
        pf::testing::runMainUntilIdle();
    }

    // Declared first and so destroyed last: the popups and the watcher hold references to it.
    Log log;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ViewController> parent;
    std::shared_ptr<GVPopupController> controller;
    std::shared_ptr<Watcher> watcher;
    std::shared_ptr<Popup> first, second;
};

TEST_F(GVPopupControllerTest, PresentReplaceAndDismissInTheirOrder)
{
    controller->presentPopupViewController(first, parent, parent->view(), true);
    ASSERT_TRUE(controller->mask());
    EXPECT_EQ(first->view()->center(), parent->view()->center());
    // The appearance has begun but not ended, because the animation needs the clock to move.
    EXPECT_EQ(log, (Log { "P willAppear YES" }));
    advanceBy(0.4);
    EXPECT_EQ(log, (Log { "P willAppear YES", "P didAppear YES" }));
    EXPECT_EQ(controller->mask()->alpha(), 1);

    log.clear();
    // Kept so that the mask can be compared after the replacement and examined after the
    // controller has let go of it.
    auto mask = controller->mask();
    controller->presentPopupViewController(second, parent, parent->view(), true);
    EXPECT_EQ(controller->mask(), mask) << "the same dimmed view keeps its mask";
    // The new popup is announced before the old one starts to leave, and their endings follow in
    // the same order. The delegate stays silent, as a replacement is no dismissal.
    EXPECT_EQ(log, (Log { "Q willAppear YES", "P willDisappear YES" }));
    advanceBy(0.4);
    EXPECT_EQ(log, (Log { "Q willAppear YES", "P willDisappear YES", "Q didAppear YES", "P didDisappear YES" }));
    EXPECT_FALSE(first->view()->superview());

    log.clear();
    bool completed = false;
    controller->dismissPopupViewControllerAnimated(true, [&] {
        log.push_back("completion");
        completed = true;
    });
    EXPECT_FALSE(mask->superview()) << "the mask goes at once";
    // The controller forgets the popup when the dismissal starts, though its view stays in place
    // until the fade ends. A null popup therefore does not mean that the view is gone.
    EXPECT_FALSE(controller->popup());
    EXPECT_EQ(log, (Log { "willDismiss", "Q willDisappear YES" }));
    advanceBy(0.4);
    // The completion comes last, after the popup has disappeared and the delegate has been told.
    EXPECT_EQ(log, (Log { "willDismiss", "Q willDisappear YES", "Q didDisappear YES", "didDismiss", "completion" }));
    EXPECT_FALSE(second->view()->superview());

    log.clear();
    controller->presentPopupViewController(first, parent, nullptr, false);
    EXPECT_FALSE(controller->mask()) << "no dimmed view, no mask";
    controller->dismissPopupViewControllerAnimated(false, [&] { log.push_back("completion"); });
    // Without animation the whole sequence runs inside the two calls, in the same order as the
    // animated one. The clock is not moved here.
    EXPECT_EQ(log,
        (Log { "P willAppear NO", "P didAppear NO", "willDismiss", "P willDisappear NO", "P didDisappear NO",
            "didDismiss", "completion" }));
    log.clear();
    controller->dismissPopupViewControllerAnimated(false, [&] { log.push_back("completion"); });
    // The completion is not called either, so a caller must not wait for it when no popup is
    // shown.
    EXPECT_TRUE(log.empty()) << "nothing shown: ignored";
}

TEST_F(GVPopupControllerTest, ATapOnTheMaskDismisses)
{
    // Presented without animation, so the mask is in place and can take the touch straight away.
    controller->presentPopupViewController(first, parent, parent->view(), false);
    pf::testing::TouchDriver touches(window);
    touches.tap(pf::Point(300, 400)); // clear of the popup, which sits at the top left
    // Tested before the clock moves: the controller has let go of the popup while its view is
    // still fading.
    EXPECT_FALSE(controller->popup()) << "the tap started a dismissal";
    advanceBy(0.4);
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(log.back(), "didDismiss");
}

TEST_F(GVPopupControllerTest, PresentedAgainDuringItsFadeItStaysShown)
{
    controller->presentPopupViewController(first, parent, parent->view(), false);
    controller->dismissPopupViewControllerAnimated(true);
    // Stops in the middle of the fade, so the end of the old dismissal is still pending when the
    // popup is presented again.
    advanceBy(0.1);
    controller->presentPopupViewController(first, parent, parent->view(), true);
    advanceBy(0.3);
    // The clock has moved 0.1 and then 0.3 seconds. The end of the first fade has passed by then
    // and must not take the view out of the parent that shows it again.
    EXPECT_EQ(first->view()->superview(), parent->view()) << "still shown at 0.4 s";
    EXPECT_EQ(controller->popup(), first);
    EXPECT_EQ(std::count(log.begin(), log.end(), "didDismiss"), 1) << "the dismissal still reports";
    // The popup was shown again before its fade ended, so it did not disappear. The delegate still
    // hears of the dismissal, since that one was started and has to be closed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "P didDisappear YES"), 0);
}

TEST_F(GVPopupControllerTest, AMissingPopupOrParentIsRefusedBeforeAnythingChanges)
{
    // The view to dim is given in both calls, so a mask would exist if the arguments were checked
    // too late. The empty log shows that no appearance call went out either.
    EXPECT_THROW(controller->presentPopupViewController(nullptr, parent, parent->view(), false), pf::Exception);
    EXPECT_THROW(controller->presentPopupViewController(first, nullptr, parent->view(), false), pf::Exception);
    EXPECT_FALSE(controller->mask());
    EXPECT_TRUE(log.empty());
}

} // namespace
