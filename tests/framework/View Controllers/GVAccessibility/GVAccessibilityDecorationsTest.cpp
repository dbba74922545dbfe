// The decorations are installed once for the whole process (the shared class tables change for good), so these
// tests run in a process of their own.

#include "framework/View Controllers/GVAccessibilityDecorations.h"

#include "DecorationsFixture.h"
#include "framework/Transitions/GVFlipViewTransition.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/View Controllers/GVAXMoreLabelElement.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/GVPopupController.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/View+GVAccessibilityExtensions.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "framework/Views/GVNowPlayingBackButton.h"
#include "framework/Views/GVPopoverView.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVSkipBackButton.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/text/Locale.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::AccessibilityNotification;
using pf::Rect;
namespace ax = Object_GVAccessibilitySafeCategory;

// Stand-ins for classes other parts of the framework provide, registered under their names.
class ExpandingLabel : public pf::Label {
public:
    // Null until a test sets it, and the registered method below then hands back a null object,
    // which leaves the label with its text as the sole element.
    std::shared_ptr<pf::View> moreButton;
};

// Has no behaviour of its own; the decoration finds it by the class name it is registered under.
class SearchField : public pf::View { };

class AnnotationPopover : public pf::Object {
public:
    // Counts the calls of hide, so a test can tell one call from none or from several.
    int hidden { 0 };
};

// The fixture calls this after the decorations are registered and before they are installed.
// Installation looks its targets up by name and skips a name it can't find, so registering these
// later would leave them undecorated.
void registerStandIns()
{
    auto& registry = pf::ClassRegistry::shared();
    registry.registerClass<ExpandingLabel>("GVExpandingLabel", "Label", [](pf::ClassBuilder<ExpandingLabel>& builder) {
        builder.method("moreButton", "@@:", [](ExpandingLabel& label, const pf::Arguments&) {
            return pf::Value(std::static_pointer_cast<pf::Object>(label.moreButton));
        });
    });
    // The class declares no operations, so what the decoration installs is added on this class
    // while the ones inherited from View stay as they are for other views.
    registry.registerClass<SearchField>("GVSearchField", "View");
    registry.registerClass<AnnotationPopover>(
        "StandInAnnotationPopover", "", [](pf::ClassBuilder<AnnotationPopover>& builder) {
            // The escape of a plain view needs a parent that answers this selector; a bare
            // pf::Object doesn't, which the escape test uses as its failing case.
            builder.method("hide", "v@:", [](AnnotationPopover& popover, const pf::Arguments&) {
                ++popover.hidden;
                return pf::Value();
            });
        });
}

// Gives the kinds in the order they were posted. The log grows until it is reset, so a test that
// checks it in stages has to reset it between them.
std::vector<AccessibilityNotification> noticeKinds()
{
    std::vector<AccessibilityNotification> kinds;
    for (const auto& notice : pf::testing::accessibilityNotices())
        kinds.push_back(notice.notification);
    return kinds;
}

// Counts the posts of one notification name at the default centre.
class PostCounter {
public:
    // The observer captures this, so a counter has to stay where it was made. Since count is
    // declared before m_token, it is already zero when the observer is added.
    explicit PostCounter(const char* name)
        : m_token(pf::NotificationCenter::defaultCenter()->addObserver(
            name, nullptr, nullptr, [this](const pf::Notification&) { ++count; }))
    {
    }
    // Without the removal the default centre, which outlives the test, would go on calling a block
    // that points at a destroyed counter.
    ~PostCounter() { pf::NotificationCenter::defaultCenter()->removeObserver(m_token); }
    int count { 0 };

private:
    pf::NotificationCenter::Token m_token;
};

class DecorationsTest : public decorations_test::DecorationsFixture {
protected:
    // Runs once, before the first SetUp, because installing changes class tables that all tests of
    // the process share.
    static void SetUpTestSuite() { installDecorations(&registerStandIns); }
};

TEST_F(DecorationsTest, SeparatedCharactersAreJoinedOnlyForLabelsMarkedSo)
{
    struct Case {
        const char* text;
        bool marked;
        // In marked text the single space after a character goes: "1 2 3" becomes "123", the
        // double space before the 4 leaves one, and a leading space stays because no character
        // precedes it.
        pf::String spoken;
    } cases[] = {
        { "1 2 3  4 5", true, "123 45" },
        { "A B C", true, "ABC" },
        { " A", true, " A" },
        { "A B C", false, "A B C" },
        { "", true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = std::make_shared<pf::Label>();
        label->setText(c.text);
        if (c.marked)
            ax::gvaxSetIdentification(*label, "LabelWithSeparatedChars");
        EXPECT_EQ(label->accessibilityLabel(), c.spoken);
    }
    // Differs from the empty row above in that setText is never called.
    auto unset = std::make_shared<pf::Label>();
    ax::gvaxSetIdentification(*unset, "LabelWithSeparatedChars");
    EXPECT_FALSE(unset->accessibilityLabel().isNull()) << "no text speaks as empty, not as none";
}

TEST_F(DecorationsTest, TheSkipBackButtonSpeaksWholeSeconds)
{
    struct Case {
        double interval;
        const char* spoken;
    } cases[] = { { 0, "Skip back 30 seconds" }, { 15.7, "Skip back 15 seconds" }, { 30, "Skip back 30 seconds" },
        { -2.5, "Skip back -2 seconds" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        auto button = GVSkipBackButton::create();
        button->setTimeInterval(c.interval);
        EXPECT_EQ(button->accessibilityLabel(), pf::String(c.spoken));
    }
}

TEST_F(DecorationsTest, TheRadialProgressButtonSpeaksItsProgressOnlyInAViewTree)
{
    auto button = GVRadialProgressButton::create(Rect(0, 0, 30, 30));
    // The progress speaks rounded to a whole percentage, not cut: 0.426 becomes 43%, where cutting
    // would give 42%.
    button->setProgress(0.426f);
    EXPECT_TRUE(button->accessibilityValue().isNull()) << "no superview, no value";
    auto parent = pf::View::create(Rect(0, 0, 100, 100));
    parent->addSubview(button);
    EXPECT_EQ(button->accessibilityValue(), GVAXFormatPercentage(0, 0.43f));
    EXPECT_EQ(button->accessibilityValue().utf8(), "43%");
    EXPECT_EQ(button->accessibilityLabel(), pf::String("Download progress"));
    EXPECT_EQ(button->accessibilityHint(), pf::String("Double-tap to pause the download."));
    // The selected state alone picks the hint: unselected offers to pause, selected to resume.
    button->setSelected(true);
    EXPECT_EQ(button->accessibilityHint(), pf::String("Double-tap to resume the download."));
    // The decoration adds its trait when the traits are read, so the Button trait stored here has
    // to come through next to it.
    button->setAccessibilityTraits(pf::AccessibilityTraitButton);
    EXPECT_EQ(button->accessibilityTraits(), pf::AccessibilityTraitButton | pf::AccessibilityTraitUpdatesFrequently);
}

TEST_F(DecorationsTest, TheSearchFieldAddsItsTraitAndTheBackButtonIsMarked)
{
    auto field = std::make_shared<SearchField>();
    field->setAccessibilityTraits(pf::AccessibilityTraitStaticText);
    EXPECT_EQ(field->accessibilityTraits(), pf::AccessibilityTraitStaticText | pf::AccessibilityTraitSearchField);
    EXPECT_EQ(pf::View::create()->accessibilityTraits(), 0u) << "other views keep their traits";

    // The decorated class operation gets the button from the prior implementation and then marks
    // it. The frame check below would fail if it built a button of its own.
    auto back = GVNowPlayingBackButton::button();
    ASSERT_TRUE(back);
    EXPECT_EQ(ax::gvaxIdentification(*back), pf::String("NowPlayingBackButton"));
    EXPECT_EQ(back->frame(), Rect(0, 0, 42, 44)) << "still the button the class makes";
}

TEST_F(DecorationsTest, TheExpandingLabelIsAContainerOfItsTextAndItsMoreButton)
{
    auto window = pf::Window::create(Rect(0, 0, 320, 200));
    auto label = std::make_shared<ExpandingLabel>();
    label->setFrame(Rect(10, 10, 200, 60));
    label->setText("A long description");
    window->addSubview(label);
    EXPECT_FALSE(label->isAccessibilityElement());
    // With no more button yet, the text element is the single child.
    ASSERT_EQ(label->accessibilityElementCount(), 1);
    auto text = std::dynamic_pointer_cast<GVAXMoreLabelElement>(label->accessibilityElementAtIndex(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(label->accessibilityElementAtIndex(0), text) << "made once and kept";
    EXPECT_EQ(text->accessibilityLabel(), pf::String("A long description"));
    EXPECT_EQ(text->accessibilityFrame(), label->accessibilityFrame());
    EXPECT_EQ(text->accessibilityContainer(), label);

    // The label asks for its button on each query, so one set after the text element was made
    // still counts. The text keeps index 0 and the button takes 1.
    label->moreButton = pf::View::create(Rect(150, 40, 50, 20));
    label->addSubview(label->moreButton);
    EXPECT_EQ(label->accessibilityElementCount(), 2);
    EXPECT_EQ(label->indexOfAccessibilityElement(label->moreButton), 1);
    EXPECT_EQ(label->indexOfAccessibilityElement(text), 0);
    // Points are in the label's own coordinates: (160, 45) lies in the button's (150, 40, 50, 20).
    // In window coordinates the button would start at y = 50 and the point would miss it.
    EXPECT_EQ(label->_accessibilityHitTest({ 160, 45 }, nullptr), label->moreButton) << "the button wins";
    EXPECT_EQ(label->_accessibilityHitTest({ 20, 20 }, nullptr), text);
    // The label is 200 wide, so x = 250 is outside it and neither element may answer.
    EXPECT_EQ(label->_accessibilityHitTest({ 250, 20 }, nullptr), nullptr);

    // The element does not keep its label alive, and speaks nothing once the label is gone.
    label->removeFromSuperview();
    // The window has just let go of the label, so this drops the last owner; the text element that
    // the test still holds must then cope with an absent delegate.
    label.reset();
    EXPECT_FALSE(text->delegate());
    EXPECT_TRUE(text->accessibilityLabel().isNull());
    EXPECT_EQ(text->accessibilityFrame(), Rect());
}

TEST_F(DecorationsTest, TheNoteWindowAndItsRegionAnswerTheEscapeThemselves)
{
    PostCounter hide("KRAnnotationPopoverShouldHideNotification");
    auto region = pf::View::create();
    ax::gvaxSetIdentification(*region, "KRNoteWindowDismissRegion");
    region->setAccessibilityTraits(pf::AccessibilityTraitButton);
    // Unlike the search field, which adds to the stored traits, the region replaces them, so the
    // Button trait set above must not show.
    EXPECT_EQ(region->accessibilityTraits(), GVAccessibilityTraitTouchContainer) << "the region's own traits only";
    EXPECT_EQ(region->accessibilityLabel(), pf::String("Close note"));
    EXPECT_EQ(region->accessibilityHint(), pf::String("Double-tap to close the note."));
    EXPECT_TRUE(region->accessibilityActivate());
    EXPECT_EQ(hide.count, 1);

    auto note = pf::View::create();
    ax::gvaxSetIdentification(*note, "KRNoteWindow");
    EXPECT_TRUE(note->accessibilityPerformEscape());
    EXPECT_TRUE(note->_accessibilityEscape());
    // One post came from the activation and one from each of the two escape entries, so both
    // entries have to post for themselves.
    EXPECT_EQ(hide.count, 3);
    EXPECT_TRUE(pf::testing::accessibilityNotices().empty());
}

TEST_F(DecorationsTest, APlainViewEscapesThroughItsAnnotationPopoverOrNotAtAll)
{
    PostCounter hide("KRAnnotationPopoverShouldHideNotification");
    auto plain = pf::View::create();
    plain->setAccessibilityLabel("plain");
    // Without a parent popover the view reports the escape as not handled, and it sends no notice
    // to the screen reader either.
    EXPECT_FALSE(plain->accessibilityPerformEscape());
    EXPECT_FALSE(plain->accessibilityActivate());
    EXPECT_EQ(plain->accessibilityLabel(), pf::String("plain"));
    EXPECT_TRUE(pf::testing::accessibilityNotices().empty());

    auto popover = std::make_shared<AnnotationPopover>();
    View_GVAccessibilityExtensions::gvaxSetParentAnnotationPopoverViewController(*plain, popover);
    // Success means that the parent's hide ran once and that one layout notice followed.
    EXPECT_TRUE(plain->accessibilityPerformEscape());
    EXPECT_EQ(popover->hidden, 1);
    EXPECT_EQ(noticeKinds(), (std::vector { AccessibilityNotification::LayoutChanged }));

    auto notHiding = std::make_shared<pf::Object>();
    View_GVAccessibilityExtensions::gvaxSetParentAnnotationPopoverViewController(*plain, notHiding);
    EXPECT_FALSE(plain->accessibilityPerformEscape()) << "a parent that cannot hide";
    // This was the last owner, so the view's link has to read as null from here on.
    notHiding.reset();
    EXPECT_FALSE(View_GVAccessibilityExtensions::gvaxParentAnnotationPopoverViewController(*plain))
        << "the parent is not kept alive by its views";
    // A plain view calls its popover directly; the notification belongs to the note window and its
    // region.
    EXPECT_EQ(hide.count, 0);
}

TEST_F(DecorationsTest, APopoverEscapeDismissesEveryLivingPopup)
{
    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    auto parent = pf::ViewController::create();
    window->setRootViewController(parent);
    auto first = GVPopupController::create();
    auto second = GVPopupController::create();
    auto gone = GVPopupController::create();
    // Destroyed before the escape, so the escape has to pass over it; it adds nothing to the
    // notices counted below.
    gone.reset();
    first->presentPopupViewController(pf::ViewController::create(), parent, parent->view(), false);
    // A null view is accepted here as well, and this popup is dismissed just like the one
    // presented with a view.
    second->presentPopupViewController(pf::ViewController::create(), parent, nullptr, false);
    ASSERT_TRUE(first->mask());
    EXPECT_FALSE(first->mask()->isAccessibilityElement());
    EXPECT_EQ(noticeKinds(), (std::vector(2, AccessibilityNotification::ScreenChanged))) << "one per presentation";
    // Clears the two presentation notices so that the counts below hold the escape's alone.
    pf::testing::resetAccessibilityNotices();

    auto popover = GVPopoverView::create(Rect(0, 0, 200, 100));
    EXPECT_TRUE(popover->accessibilityViewIsModal());
    EXPECT_TRUE(popover->accessibilityPerformEscape());
    EXPECT_FALSE(first->popup());
    EXPECT_FALSE(second->popup());
    // Each dismissal tells the screen reader, and so does each handler after it.
    EXPECT_EQ(noticeKinds(), (std::vector(4, AccessibilityNotification::ScreenChanged)));
    pf::testing::resetAccessibilityNotices();
    // Both controllers are still alive though their popups are gone, so the escape reaches them
    // again and posts the same four notices: two controllers, two each.
    EXPECT_TRUE(popover->_accessibilityEscape());
    EXPECT_EQ(noticeKinds(), (std::vector(4, AccessibilityNotification::ScreenChanged)))
        << "the older escape entry does the same";
}

TEST_F(DecorationsTest, ATransitionRequestTellsTheScreenReaderAQuarterSecondLater)
{
    auto window = pf::Window::create(Rect(0, 0, 320, 480));
    auto parent = GVViewController::create();
    window->setRootViewController(parent);
    auto from = pf::ViewController::create();
    auto to = pf::ViewController::create();
    // The outgoing controller is made a child with its view in place first, so the request starts
    // from a parent that already shows it.
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*parent, from);
    parent->view()->addSubview(from->view());
    parent->transitionFromViewController(from, to, nullptr, false);
    // Lets work queued by the request run first, so the delay is measured from a settled start.
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(0.24);
    EXPECT_TRUE(noticeKinds().empty());
    // Brings the clock to 0.24 + 0.01 = 0.25 seconds, the moment at which the notice is due.
    pf::Clock::advance(0.01);
    EXPECT_EQ(noticeKinds(), (std::vector { AccessibilityNotification::ScreenChanged }));
    pf::Clock::advance(1);
    EXPECT_EQ(noticeKinds().size(), 1u) << "exactly one";
}

TEST_F(DecorationsTest, TheFlipViewIsModalAndItsEscapeFlipsItClosed)
{
    auto flip = GVFlipViewTransition::create(Rect(0, 0, 100, 100));
    // The view is its own target here. Running flipClosed takes this action away again, so an
    // empty list after the escape shows that it ran.
    flip->addTarget(flip, "flipClosed", pf::ControlEventTouchDown);
    EXPECT_TRUE(flip->accessibilityViewIsModal());
    EXPECT_TRUE(flip->accessibilityPerformEscape());
    EXPECT_TRUE(flip->actionsForTarget(flip.get(), pf::ControlEventTouchDown).empty()) << "flipClosed ran";
    EXPECT_EQ(noticeKinds(), (std::vector { AccessibilityNotification::ScreenChanged }));
    // The modal answer must stay with the flip view's class and not reach View itself.
    EXPECT_FALSE(pf::View::create()->accessibilityViewIsModal());
}

} // namespace
