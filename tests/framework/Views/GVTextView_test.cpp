/*
 * Puts a text view with a placeholder into a key window, feeds it touches and typed text through a
 * touch driver, and reads back the placeholder label, the scrolling flag, the offsets and the
 * owner's log. The view stays its own platform delegate and passes calls on to a second delegate,
 * the owner's, so a logged call has come through the view. Text set from code takes another path:
 * it updates the placeholder and scrolling but logs nothing. Other tests cover placement beside
 * the caret, inset changes and wrapping after a resize.
 */
#include "framework/Views/GVTextView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>
#include <set>

namespace {

using pf::Rect;
using pf::TextViewDelegate;

// The owner's delegate: implements what it is given, logs the calls and, at did-change, what the placeholder shows.
class OwnerDelegate : public TextViewDelegate {
public:
    // The view is not owned and may be null. Without it a did-change entry says "shown" whatever
    // the label does, so a test that compares those entries has to pass the view.
    OwnerDelegate(std::set<std::string> implemented, GVTextView* view = nullptr)
        : m_implemented(std::move(implemented))
        , m_view(view)
    {
    }
    bool respondsToSelector(const pf::String& selector) const override
    {
        return m_implemented.count(selector.utf8()) != 0;
    }
    bool textViewShouldChangeTextInRange(pf::TextView& view, pf::Range range, const pf::String& text) override
    {
        log.push_back("should-change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '"
            + text.utf8() + "' over '" + view.text().utf8() + "'");
        return true;
    }
    void textViewDidChange(pf::TextView& view) override
    {
        // Read at the moment of the call, so the log also proves that the view updates its label
        // before it tells the owner.
        std::string placeholder = m_view && m_view->placeholderLabel()->isHidden() ? "hidden" : "shown";
        log.push_back("did-change '" + view.text().utf8() + "' placeholder " + placeholder);
    }
    void textViewDidBeginEditing(pf::TextView&) override { log.push_back("did-begin"); }
    std::vector<std::string> log;

private:
    std::set<std::string> m_implemented;
    GVTextView* m_view;
};

pf::AttributedString placeholderText(const char* text)
{
    return pf::AttributedString(
        pf::String(text), pf::TextAttributes::attributes(pf::Font::systemFont(12), pf::Color::grey(0.6)));
}

class GVTextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns virtual before the window and the view exist, so whatever they schedule
        // runs on virtual time from the start.
        pf::Clock::setVirtual();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        view = GVTextView::create(Rect(10, 10, 200, 100));
        view->setPlaceholder(placeholderText("Write a note"));
        window->addSubview(view);
        window->layoutIfNeeded();
        driver = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        // The driver was built on the window and goes first. The layout direction belongs to the
        // shared application and would carry over into later tests. Work still queued runs before
        // the clock turns real again.
        driver.reset();
        pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(pf::LayoutDirection::LeftToRight);
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    const std::shared_ptr<pf::Label>& label() { return view->placeholderLabel(); }

    ScopedMainScreen screen;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<GVTextView> view;
    std::unique_ptr<pf::testing::TouchDriver> driver;
};

TEST_F(GVTextViewTest, TypingHidesThePlaceholderAndDeletingEverythingScrollsBackAndStopsScrolling)
{
    auto owner = std::make_shared<OwnerDelegate>(
        std::set<std::string> { TextViewDelegate::shouldChangeTextSelector, TextViewDelegate::didChangeSelector },
        view.get());
    view->setDelegate(owner);
    // A top inset of 10 puts the resting offset at y = -10, so scrolling back to plain 0 would
    // fail the check below.
    view->setContentInset({ 10, 0, 0, 0 });
    EXPECT_FALSE(label()->isHidden());
    EXPECT_FALSE(view->isScrollEnabled());

    driver->tap({ 60, 40 });
    ASSERT_TRUE(view->isFirstResponder());
    driver->typeText("Hi");
    EXPECT_TRUE(label()->isHidden());
    EXPECT_TRUE(view->isScrollEnabled());

    view->setContentOffset({ 0, 40 }); // scrolled away from the top
    driver->deleteBackward(2);
    EXPECT_FALSE(label()->isHidden());
    EXPECT_FALSE(view->isScrollEnabled());
    EXPECT_EQ(view->contentOffset(), (pf::Point { 0, -10 })) << "back to the top inset";

    std::vector<std::string> expected {
        "should-change 0+0 'H' over ''",
        "did-change 'H' placeholder hidden",
        "should-change 1+0 'i' over 'H'",
        "did-change 'Hi' placeholder hidden",
        "should-change 1+1 '' over 'Hi'",
        "did-change 'H' placeholder hidden",
        "should-change 0+1 '' over 'H'",
        "did-change '' placeholder shown",
    };
    EXPECT_EQ(owner->log, expected);
}

TEST_F(GVTextViewTest, ThePlaceholderSitsBesideTheCaretOnTheLeadingSide)
{
    // Left to right, x is the left inset plus padding and caret: 0 + 5 + 2 = 7, or 12 + 5 + 2 =
    // 19. Right to left, the frame starts at the left inset, and its right limit is the width less
    // the right inset, the padding, the caret and a gap of 2: 200 - 0 - 5 - 2 - 2 = 191, or 200 -
    // 16 - 5 - 2 - 2 = 175.
    struct Case {
        const char* name;
        pf::WritingDirection direction;
        pf::LayoutDirection layout;
        pf::EdgeInsets inset;
        double x, y, maxRight;
    };
    using W = pf::WritingDirection;
    using L = pf::LayoutDirection;
    // The container is the bounds less the inset; its lines have 5 points of padding; the caret is 2 wide.
    const Case cases[] = {
        { "left to right", W::Natural, L::LeftToRight, { 8, 0, 8, 0 }, 7, 8, 200 },
        { "left to right, inset", W::Natural, L::LeftToRight, { 12, 12, 8, 16 }, 19, 12, 184 },
        { "right-to-left writing", W::RightToLeft, L::LeftToRight, { 8, 0, 8, 0 }, 0, 8, 191 },
        { "right-to-left interface", W::Natural, L::RightToLeft, { 8, 0, 8, 0 }, 0, 8, 191 },
        { "right to left, inset", W::RightToLeft, L::LeftToRight, { 8, 12, 8, 16 }, 12, 8, 175 },
    };
    for (const auto& c : cases) {
        pf::Application::sharedApplication()->setUserInterfaceLayoutDirection(c.layout);
        view->setBaseWritingDirection(c.direction);
        view->setTextContainerInset(c.inset);
        view->layoutIfNeeded();
        Rect frame = label()->frame();
        Rect caret = view->caretRectForPosition(0);
        EXPECT_EQ(frame.origin.x, c.x) << c.name;
        EXPECT_EQ(frame.origin.y, c.y) << c.name;
        EXPECT_EQ(frame.origin.y, caret.origin.y) << c.name;
        EXPECT_LE(frame.maxX(), c.maxRight) << c.name;
        // A collapsed label would satisfy the limits on the right edge, so a real width is asked
        // for too.
        EXPECT_GT(frame.size.width, 40) << c.name;
        // Picks the right-to-left rows: the interface row has natural writing but x = 0, the inset
        // row has x = 12 but right-to-left writing.
        if (c.x == 0 || c.direction == W::RightToLeft) // ends 2 points before the caret, at most
            EXPECT_LE(frame.maxX(), caret.minX() - 2) << c.name;
    }
}

TEST_F(GVTextViewTest, ALongPlaceholderWrapsInsideTheAvailableWidth)
{
    view->setPlaceholder(placeholderText("A placeholder long enough to need more than one line in this view"));
    view->layoutIfNeeded();
    Rect frame = label()->frame();
    EXPECT_LE(frame.maxX(), 200);
    EXPECT_GT(frame.size.height, 20);
    EXPECT_EQ(
        view->placeholder(), placeholderText("A placeholder long enough to need more than one line in this view"));
}

TEST_F(GVTextViewTest, TextSetFromCodeHidesThePlaceholderWithoutTellingTheDelegate)
{
    auto owner = std::make_shared<OwnerDelegate>(
        std::set<std::string> { TextViewDelegate::shouldChangeTextSelector, TextViewDelegate::didChangeSelector });
    view->setDelegate(owner);
    view->setText("Set");
    EXPECT_TRUE(label()->isHidden());
    EXPECT_TRUE(view->isScrollEnabled());
    view->setAttributedText(pf::AttributedString(pf::String("")));
    EXPECT_FALSE(label()->isHidden());
    EXPECT_FALSE(view->isScrollEnabled());
    EXPECT_TRUE(owner->log.empty());
}

TEST_F(GVTextViewTest, WithoutDisablingScrollWhenEmptyScrollingStaysOn)
{
    view->setDisableScrollWhenEmpty(false);
    // The view is still empty here, so turning the option off has to switch scrolling on at once
    // and not at the next change of text.
    EXPECT_TRUE(view->isScrollEnabled());
    view->setText("x");
    view->setText("");
    EXPECT_TRUE(view->isScrollEnabled());
    EXPECT_FALSE(label()->isHidden()) << "the placeholder still follows the text";
}

TEST_F(GVTextViewTest, AContentInsetChangeKeepsTheOffsetsDistanceFromTheInset)
{
    struct Step {
        pf::EdgeInsets inset;
        pf::Point offset;
    };
    // The distance from the inset is 0 throughout, so each offset is the negated left and top
    // inset: top 5 and left 10 give (-10, -5). The repeated first step shows that setting an equal
    // inset does not shift the offset a second time.
    const Step steps[] = {
        { { 20, 0, 0, 0 }, { 0, -20 } },
        { { 20, 0, 0, 0 }, { 0, -20 } },
        { { 5, 10, 0, 0 }, { -10, -5 } },
        { { 0, 0, 0, 0 }, { 0, 0 } },
    };
    for (const auto& step : steps) {
        view->setContentInset(step.inset);
        EXPECT_EQ(view->contentOffset(), step.offset);
    }
}

TEST_F(GVTextViewTest, TheViewRespondsForTheOwnersDelegateOperationsAndItsOwnDidChange)
{
    auto owner = std::make_shared<OwnerDelegate>(
        std::set<std::string> { TextViewDelegate::didBeginEditingSelector, "someOtherOperation:" });
    struct Case {
        const char* selector;
        bool withOwner;
        bool withoutOwner;
    };
    const Case cases[] = {
        { TextViewDelegate::didBeginEditingSelector, true, false },
        { TextViewDelegate::didChangeSelector, true, true }, // the view's own
        { TextViewDelegate::shouldChangeTextSelector, false, false }, // the owner does not implement it
        { "someOtherOperation:", false, false }, // not an operation of the protocol
    };
    // The first round runs before an owner is set. The same table is asked again afterwards, so an
    // answer remembered from this round would fail the did-begin row.
    for (const auto& c : cases)
        EXPECT_EQ(view->respondsToSelector(c.selector), c.withoutOwner) << c.selector;
    view->setDelegate(owner);
    EXPECT_EQ(view->proxyDelegate(), owner);
    EXPECT_EQ(view->pf::TextView::delegate().get(), view.get()) << "the platform delegate stays the view";
    for (const auto& c : cases)
        EXPECT_EQ(view->respondsToSelector(c.selector), c.withOwner) << c.selector;

    driver->tap({ 60, 40 });
    EXPECT_EQ(owner->log, std::vector<std::string> { "did-begin" });
    // This is the test's only strong reference, so a view that kept the owner alive would still
    // return it.
    owner.reset();
    EXPECT_EQ(view->proxyDelegate(), nullptr) << "held weakly";
}

TEST(GVTextViewProtocol, AnOperationIsDeclaredWhenOptionalOrElseRequired)
{
    // The two flags of an entry say whether it is required and whether it is an instance
    // operation. The lookup has to find both optional and required ones.
    auto protocol = pf::ProtocolRegistry::registerProtocol("GVTextViewTestProtocol",
        { { "optionalOne:", false, true }, { "requiredOne:", true, true }, { "classOne", false, false } });
    struct Case {
        const char* selector;
        bool declared;
    };
    const Case cases[] = {
        { "optionalOne:", true },
        { "requiredOne:", true },
        { "classOne", false }, // a class operation
        { "missing:", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GVTextView::protocolHasInstanceMethod(*protocol, c.selector), c.declared) << c.selector;
    EXPECT_TRUE(GVTextView::protocolHasInstanceMethod(*TextViewDelegate::protocol(), "textViewDidChange:"));
}

// Toggling scrolling once stopped the container from following the view, so the text kept wrapping at the old
// width after a resize.
TEST_F(GVTextViewTest, AfterScrollingTogglesTheTextStillWrapsAtTheViewsWidth)
{
    view->setText("Words enough to wrap onto a few lines at two hundred points but fewer at four hundred");
    ASSERT_TRUE(view->isScrollEnabled());
    // Empty text is what switches scrolling off, and the text set after it switches scrolling on
    // again, which completes the round.
    view->setText("");
    ASSERT_FALSE(view->isScrollEnabled());
    view->setText("Words enough to wrap onto a few lines at two hundred points but fewer at four hundred");
    EXPECT_FALSE(view->usesTiledViews());
    EXPECT_FALSE(view->allowsNonContiguousLayout());
    // Counted at a width of 200. Fewer lines at 400 show that the text was laid out again, not
    // just that the container reports a new size.
    size_t narrowLines = view->textFrame().lines().size();

    view->setFrame(Rect(10, 10, 400, 100));
    EXPECT_TRUE(view->textContainer()->widthTracksTextView());
    // The height must not follow the view, or text longer than the view would have no room to
    // scroll into.
    EXPECT_FALSE(view->textContainer()->heightTracksTextView());
    EXPECT_EQ(view->textContainerSize().width, 400);
    EXPECT_LT(view->textFrame().lines().size(), narrowLines);
}

} // namespace
