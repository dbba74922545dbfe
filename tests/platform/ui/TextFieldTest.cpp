/*
 * Drives a text field with simulated taps and typing, and checks its focus, its questions to the
 * delegate, its text, its clear button and the rectangles of its parts. The fixture puts a field
 * into a key window under a virtual clock. A touch driver sends input to that window, the delegate
 * logs what it is asked and told, and a recorder target journals the editing changes. Tests
 * compare both records with the field's text, so the order of calls counts as much as the final
 * state. The rectangle cases need no window and question freshly made fields directly.
 */
#include "platform/ui/TextField.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// Writes each question and event to a log; answers as told.
class FieldLog : public pf::TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldBeginEditing(pf::TextField&) override
    {
        log.push_back("should-begin");
        return beginAnswer;
    }
    void textFieldDidBeginEditing(pf::TextField&) override { log.push_back("did-begin"); }
    std::optional<bool> textFieldShouldEndEditing(pf::TextField&) override
    {
        log.push_back("should-end");
        return std::nullopt;
    }
    void textFieldDidEndEditing(pf::TextField&) override { log.push_back("did-end"); }
    std::optional<bool> textFieldShouldChangeCharactersInRange(
        pf::TextField& field, pf::Range range, const pf::String& text) override
    {
        // The field's text is read while the question is still open, so the entry shows the text
        // before the change. Typing 'b' after 'a' logs "change 1+0 'b' over 'a'", and deleting
        // that 'b' logs "change 1+1 '' over 'ab'".
        log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '"
            + text.utf8() + "' over '" + field.text().utf8() + "'");
        // Only an insertion equal to the refused text is turned down. A deletion arrives as an
        // empty text and so passes.
        return text != pf::String(refused);
    }
    std::optional<bool> textFieldShouldClear(pf::TextField&) override
    {
        log.push_back("should-clear");
        return clearAnswer;
    }
    std::optional<bool> textFieldShouldReturn(pf::TextField&) override
    {
        log.push_back("should-return");
        return true;
    }

    // An empty answer here or in clearAnswer leaves the decision to the field, which then goes
    // ahead; an explicit false stops it.
    std::optional<bool> beginAnswer;
    std::optional<bool> clearAnswer;
    const char* refused = "x";
    std::vector<std::string> log;
};

// Counts how often focusing asks whether it may.
class CountingField : public pf::TextField {
public:
    using pf::TextField::TextField;
    bool canBecomeFirstResponder() override
    {
        // Counted before the base class decides, so a request that ends in a refusal counts too.
        ++asked;
        return pf::TextField::canBecomeFirstResponder();
    }
    int asked { 0 };
};

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock turns virtual before the window and the field exist, so whatever they time
        // runs on the test's clock.
        pf::Clock::setVirtual();
        // The journal is reached through the class and outlives a single test, so old entries
        // would spoil the counts.
        ActionRecorder::journal().clear();
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        field = std::make_shared<CountingField>(Rect(10, 100, 200, 30));
        field->setDelegate(delegate);
        window->addSubview(field);
        target = ActionRecorder::create("field");
        field->addTarget(target, "changed:", pf::ControlEventEditingChanged);
        driver = std::make_unique<pf::testing::TouchDriver>(window);
    }
    void TearDown() override
    {
        // The driver goes first, then queued main work runs out while the clock is still virtual,
        // and real time returns last. Another order could let this test's work run on real time.
        driver.reset();
        pf::testing::runMainUntilIdle();
        pf::Clock::setReal();
    }
    size_t editingChanges() const
    {
        // An entry is the recorder's name joined to its action. The cast turns the signed result
        // of std::count into the unsigned type that the tests compare with.
        return static_cast<size_t>(std::count(
            ActionRecorder::journal().begin(), ActionRecorder::journal().end(), std::string("field changed:")));
    }

    // Declared first, so it is built before the window and the field and, since members are
    // destroyed in reverse order, outlives them.
    ScopedMainScreen screen;
    std::shared_ptr<FieldLog> delegate = std::make_shared<FieldLog>();
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<CountingField> field;
    std::shared_ptr<ActionRecorder> target;
    std::unique_ptr<pf::testing::TouchDriver> driver;
};

TEST_F(TextFieldTest, ATapFocusesAndTypingAsksBeforeEachChangeThenAnnouncesIt)
{
    EXPECT_FALSE(driver->typeText("a")) << "nothing takes text before the field is focused";
    // The field covers x 10 to 210 and y 100 to 130 of the window, so this point lies inside it.
    driver->tap({ 50, 115 });
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->asked, 1);

    EXPECT_TRUE(driver->typeText("ab"));
    driver->typeText("x"); // refused by the delegate
    driver->deleteBackward();
    // A newline asks should-return and leaves the text alone, even though the delegate answers
    // true.
    driver->typeText("\n");
    EXPECT_EQ(field->text(), pf::String("a"));
    // The a, the b and the deletion count; the refused x and the newline do not.
    EXPECT_EQ(editingChanges(), 3u);
    std::vector<std::string> expected { "should-begin", "did-begin", "change 0+0 'a' over ''",
        "change 1+0 'b' over 'a'", "change 2+0 'x' over 'ab'", "change 1+1 '' over 'ab'", "should-return" };
    EXPECT_EQ(delegate->log, expected);

    // The delegate gives no answer to should-end, and that lets the focus go.
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(delegate->log.back(), "did-end");
}

TEST_F(TextFieldTest, DeletingRemovesASurrogatePairWholeAndNothingFromAnEmptyField)
{
    driver->tap({ 50, 115 });
    driver->typeText(pf::String(u"a\U0001F600"));
    // The emoji takes two UTF-16 units, which makes 3 with the a, yet it goes in as one change.
    EXPECT_EQ(field->text().length(), 3u);
    // One delete has to take both units; taking one would leave half a pair and a length of 2.
    driver->deleteBackward();
    EXPECT_EQ(field->text(), pf::String("a"));
    driver->deleteBackward(3);
    EXPECT_EQ(field->text(), pf::String(""));
    // Two characters typed, two deleted; the deletes past the start change nothing.
    EXPECT_EQ(editingChanges(), 4u);
}

TEST_F(TextFieldTest, FocusingAsksCanBecomeFirstResponderOnceAndTheDelegateMayRefuse)
{
    delegate->beginAnswer = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_EQ(field->asked, 1);
    EXPECT_FALSE(field->isEditing());
    delegate->beginAnswer = std::nullopt;
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(field->asked, 2);
    // A field that already has the focus succeeds without asking again, so the count stays at 2.
    EXPECT_TRUE(field->becomeFirstResponder()) << "already first responder";
    EXPECT_EQ(field->asked, 2);
}

TEST_F(TextFieldTest, TheClearButtonEmptiesTheFieldWhenTheDelegateAgreesAndThenFocusesIt)
{
    field->setClearButtonMode(pf::TextFieldViewMode::Always);
    field->setText("query");
    Rect clear = field->clearButtonRectForBounds(field->bounds());
    // The button's rectangle is in the field's coordinates, so the field's origin (10, 100) is
    // added to reach the window. A button at (175, 6) sized 19 by 19 is tapped at (194.5, 115.5).
    pf::Point onClear { 10 + clear.midX(), 100 + clear.midY() };

    delegate->clearAnswer = false;
    driver->tap(onClear);
    EXPECT_EQ(field->text(), pf::String("query"));
    EXPECT_TRUE(field->isFirstResponder()) << "a refused clear still focuses, as a tap does";
    // The focus is given up so that the second tap has to win it anew.
    field->resignFirstResponder();

    delegate->clearAnswer = std::nullopt;
    driver->tap(onClear);
    EXPECT_EQ(field->text(), pf::String(""));
    // Neither setText nor the refused clear announces a change; the clear that went through does.
    EXPECT_EQ(editingChanges(), 1u);
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(field->isClearButtonShown()) << "no button over an empty field";
}

TEST_F(TextFieldTest, RectsMakeRoomForTheLeftViewTheClearButtonAndTheBorder)
{
    struct Case {
        const char* name;
        bool leftView;
        bool clear;
        pf::TextBorderStyle border;
        double x, width;
    };
    // A border takes 7 on each side, the left view its own width of 20, and the clear button 25 on
    // the right. With everything shown, x is 7 + 20 = 27 and the width is 200 - 27 - 25 - 7 = 141.
    const Case cases[] = {
        { "bare", false, false, pf::TextBorderStyle::None, 0, 200 },
        { "border", false, false, pf::TextBorderStyle::RoundedRect, 7, 186 },
        { "left view", true, false, pf::TextBorderStyle::None, 20, 180 },
        { "clear button", false, true, pf::TextBorderStyle::None, 0, 175 },
        { "everything", true, true, pf::TextBorderStyle::Line, 27, 141 },
    };
    Rect bounds(0, 0, 200, 30);
    for (const auto& c : cases) {
        auto plain = pf::TextField::create(bounds);
        plain->setText("text");
        plain->setBorderStyle(c.border);
        if (c.leftView) {
            plain->setLeftView(pf::View::create(Rect(0, 0, 20, 10)));
            plain->setLeftViewMode(pf::TextFieldViewMode::Always);
        }
        plain->setClearButtonMode(c.clear ? pf::TextFieldViewMode::Always : pf::TextFieldViewMode::Never);
        Rect text = plain->textRectForBounds(bounds);
        EXPECT_DOUBLE_EQ(text.origin.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(text.size.width, c.width) << c.name;
        EXPECT_EQ(plain->editingRectForBounds(bounds), text) << c.name;
        EXPECT_EQ(plain->placeholderRectForBounds(bounds), text) << c.name;
        // One line of the font, centred.
        EXPECT_NEAR(text.midY(), 15, 0.5) << c.name;
    }
    auto plain = pf::TextField::create(bounds);
    plain->setLeftView(pf::View::create(Rect(0, 0, 20, 10)));
    // A view 10 high is centred in the 30 of the bounds, at y = (30 - 10) / 2 = 10. The rectangle
    // is given although no left view mode was set on this field.
    EXPECT_EQ(plain->leftViewRectForBounds(bounds), Rect(0, 10, 20, 10));
    EXPECT_EQ(plain->clearButtonRectForBounds(bounds), Rect(175, 6, 19, 19));
    EXPECT_EQ(plain->borderRectForBounds(bounds), bounds);
}

TEST_F(TextFieldTest, TheLeftViewIsASubviewOnlyWhileItsModeShowsIt)
{
    auto left = pf::View::create(Rect(0, 0, 20, 10));
    field->setLeftView(left);
    field->setLeftViewMode(pf::TextFieldViewMode::WhileEditing);
    // Layout is forced before each check so that the view tree reflects the current mode and
    // editing state.
    field->layoutIfNeeded();
    EXPECT_EQ(left->superview(), nullptr);
    field->becomeFirstResponder();
    field->layoutIfNeeded();
    EXPECT_EQ(left->superview(), field);
    EXPECT_EQ(left->frame(), Rect(0, 10, 20, 10));
}

} // namespace
