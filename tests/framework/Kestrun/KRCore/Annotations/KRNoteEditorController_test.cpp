/*
 * Drives a note editor popover through its life: load the view, present it from a rectangle, type,
 * scroll, meet the keyboard, hide. The fixture gives it an annotation, a theme and a delegate that
 * records what it is told, and time moves only when a test advances the virtual clock, so fades
 * and keyboard animations end at known moments. Text goes from the annotation into the text view
 * on presentation and to the delegate on hiding; the recording delegate leaves the annotation as
 * it was.
 */
#include "PlainAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Keyboard.h"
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

class Editing : public KRAnnotationPopoverViewControllerDelegate {
public:
    void editorControllerEditedAnnotationToText(KRAnnotationPopoverViewController&,
        const std::shared_ptr<KRAnnotationProtocol>& annotation, const pf::String& text) override
    {
        edits.push_back(text.utf8());
        edited = annotation;
    }
    std::vector<std::string> edits;
    std::shared_ptr<KRAnnotationProtocol> edited;
};

class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
        window = pf::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        presentation = pf::View::create(Rect(0, 0, 768, 1024));
        window->addSubview(presentation);
        editor = KRNoteEditorController::create();
        // The fixture shares ownership of the delegate, so it lives through the test whatever kind
        // of reference the editor keeps.
        editing = std::make_shared<Editing>();
        editor->setDelegate(editing);
        annotation = plainAnnotation(2, "a note");
        editor->setAnnotation(annotation);
        editor->setTheme(KRAnnotationTheme::blueTheme(true));
    }
    void TearDown() override
    {
        // Whatever hiding starts gets a virtual second and a drained queue to finish before real
        // time returns.
        if (editor->isShown())
            editor->hide();
        Clock::advance(1);
        pf::testing::runMainUntilIdle();
        Clock::setReal();
    }
    // Returns with the fade-in over: the clock moves by exactly its duration and the main queue is
    // emptied, so frames and shadows can be read as settled.
    void show(const Rect& rect)
    {
        editor->presentFromRect(rect, presentation);
        Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
        pf::testing::runMainUntilIdle();
    }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::View> presentation;
    std::shared_ptr<KRNoteEditorController> editor;
    std::shared_ptr<Editing> editing;
    std::shared_ptr<PlainAnnotation> annotation;
};

TEST_F(NoteEditorTest, LoadingLaysRuledPaperUnderTheTextInTheThemesColours)
{
    auto theme = KRAnnotationTheme::blueTheme(true);
    // Asking for the view loads it, so this comes before the parts are read.
    auto view = editor->view();
    auto lines = editor->noteLinesView();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->superview(), editor->backgroundView());
    EXPECT_EQ(lines->lineHeight(), 29);
    EXPECT_EQ(lines->lineColor(), theme->noteLinesColor());
    auto text = editor->textView();
    EXPECT_EQ(text->textColor(), theme->noteEditorTextColor());
    EXPECT_EQ(text->contentInset(), pf::EdgeInsets(3, 0, 0, 0));
    EXPECT_EQ(text->scrollIndicatorInsets(), pf::EdgeInsets(3, 0, 0, 0));
    EXPECT_TRUE(text->alwaysBounceVertical());
    EXPECT_EQ(text->delegate().get(), static_cast<pf::TextViewDelegate*>(editor.get()));
    EXPECT_TRUE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->layer().shadowRadius(), kKRAnnotationPopoverShadowRadius);
    EXPECT_EQ(view->layer().shadowOpacity(), 0.45);
}

TEST_F(NoteEditorTest, ItGoesBelowWhenThereIsNoRoomAboveAndItsArrowPointsAtTheText)
{
    struct Case {
        const char* name;
        Rect rect;
        // 0 is above the rectangle with the arrow shown, 1 below it with the arrow hidden.
        int32_t position;
        // The card's centre stops at 182 or 586 while the arrow goes on to the rectangle's centre:
        // for x 10 it moves 10 - 182 = -172, for x 760 it moves 760 - 586 = 174. 182 is half the
        // card, 160, plus 22 kept free at the window's edge.
        double arrowShift;
    } cases[] = {
        // A 320-point card: x limits 182 to 586.
        { "room above", Rect(300, 500, 40, 20), 0, 0 },
        { "no room above", Rect(300, 100, 40, 20), 1, 0 },
        { "centred at x 10", Rect(0, 500, 20, 20), 0, 10 - 182 },
        { "centred at x 760", Rect(750, 500, 20, 20), 0, 760 - 586 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.rect);
        EXPECT_EQ(editor->position(), c.position);
        EXPECT_EQ(editor->arrowView()->isHidden(), c.position == 1);
        EXPECT_EQ(editor->arrowView()->transform(), pf::AffineTransform::makeTranslation(c.arrowShift, 0));
        EXPECT_EQ(editor->textView()->text(), "a note");
        EXPECT_EQ(editor->desiredViewRect(), editor->view()->frame());
        auto& layer = editor->view()->layer();
        EXPECT_EQ(layer.shadowRadius(), 23);
        EXPECT_EQ(layer.shadowOpacity(), 0.3);
        EXPECT_EQ(layer.shadowOffset(), pf::Size(0, 6));
        ASSERT_TRUE(editor->topGradientView()->layer().mask());
        // The mask sits in the gradient view's own coordinates, so it is moved up by that view's
        // top to line up with the card.
        EXPECT_EQ(editor->topGradientView()->layer().mask()->transform(),
            pf::Transform3D::makeTranslation(0, -editor->topGradientView()->frame().minY(), 0))
            << "the card's shape stays over the card";
        EXPECT_TRUE(editor->backgroundView()->image());
        editor->hide();
        Clock::advance(1);
        pf::testing::runMainUntilIdle();
    }
}

TEST_F(NoteEditorTest, NotesAreLimitedTo100000Units)
{
    pf::String full(std::string(100000, 'x'));
    pf::String almost(std::string(99999, 'x'));
    struct Case {
        const char* name;
        const pf::String& text;
        pf::Range range;
        const char* replacement;
        bool allowed;
    } cases[] = {
        { "typing into a full note", full, { 100000, 0 }, "a", false },
        { "replacing 5 by 5 in a full note", full, { 10, 5 }, "abcde", true },
        { "replacing 5 by 6 in a full note", full, { 10, 5 }, "abcdef", false },
        { "deleting from a full note", full, { 0, 1 }, "", true },
        { "filling the last unit", almost, { 99999, 0 }, "a", true },
        { "two into the last unit", almost, { 99999, 0 }, "ab", false },
    };
    editor->view();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor->textView()->setText(c.text);
        // Allowed when the length, less the replaced range, plus the replacement is at most
        // 100000: 100000 - 5 + 5 passes, 100000 - 5 + 6 does not, and 99999 + 1 just does.
        EXPECT_EQ(editor->textViewShouldChangeTextInRange(*editor->textView(), c.range, c.replacement), c.allowed);
    }
}

TEST_F(NoteEditorTest, EditingEndsWhenItHidesAndTheDelegateHearsTheText)
{
    editor->setEditsOnLaunch(true);
    show(Rect(300, 500, 40, 20));
    ASSERT_TRUE(editor->textView()->isFirstResponder());
    // The caret goes after the six characters of the note, so the typed words are appended.
    editor->textView()->setSelectedRange({ 6, 0 });
    pf::testing::TouchDriver fingers(window);
    EXPECT_TRUE(fingers.typeText(" more"));
    // This point is left of and below the card, which spans x 160 to 480 and ends at y 500; a tap
    // outside dismisses the editor.
    fingers.tap({ 20, 1000 });
    EXPECT_FALSE(editor->isShown());
    EXPECT_EQ(editing->edits, std::vector<std::string>({ "a note more" }));
    EXPECT_EQ(editing->edited, annotation);

    // The recording delegate did not store the edit, so the annotation still has its first text
    // and that is what the second showing reports.
    show(Rect(300, 500, 40, 20));
    editor->hide();
    EXPECT_EQ(editing->edits, std::vector<std::string>({ "a note more", "a note" })) << "unchanged text too";
}

TEST_F(NoteEditorTest, ItMovesUpJustClearOfTheKeyboardAndBackWhenItGoes)
{
    show(Rect(300, 500, 40, 20));
    Rect shown = editor->view()->frame();
    ASSERT_EQ(shown.maxY(), 500);
    struct Case {
        const char* name;
        Rect keyboard;
        // How far the keyboard's top reaches above the card's bottom at 500: 500 - 380 = 120, 500
        // - 470 = 30, and nothing for a top at 600.
        double lift;
    } cases[] = {
        { "below the card", Rect(0, 600, 768, 424), 0 },
        { "over its lower 120 points", Rect(0, 380, 768, 644), 120 },
        { "over its lower 30 points", Rect(0, 470, 768, 554), 30 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::testing::showKeyboard(c.keyboard, 0.25, 0);
        Clock::advance(0.25);
        EXPECT_EQ(editor->view()->transform(), pf::AffineTransform::makeTranslation(0, -c.lift));
        EXPECT_EQ(editor->desiredViewRect(), shown) << "measured from where it first stood";
        pf::testing::hideKeyboard();
        Clock::advance(0.25);
        EXPECT_EQ(editor->view()->transform(), pf::AffineTransform::identity());
    }
    editor->hide();
    pf::testing::showKeyboard(Rect(0, 380, 768, 644), 0.25, 0);
    Clock::advance(0.25);
    EXPECT_EQ(editor->view()->transform(), pf::AffineTransform::identity()) << "a hidden editor stays put";
    pf::testing::hideKeyboard();
}

TEST_F(NoteEditorTest, TheRuledLinesScrollWithTheTextUnderAFixedMask)
{
    show(Rect(300, 500, 40, 20));
    auto lines = editor->noteLinesView();
    EXPECT_EQ(lines->frame().minY(), 29 + 2);
    editor->textView()->setContentOffset({ 0, 40 });
    EXPECT_EQ(lines->frame().minY(), 29 - 40 + 2);
    EXPECT_EQ(lines->frame().height(), std::max(editor->textView()->contentSize().height, 240.0));
    ASSERT_TRUE(lines->layer().mask());
    // The lines have moved to 31 - 40 = -9, so the mask is shifted 9 the other way and keeps its
    // place on the paper.
    EXPECT_EQ(lines->layer().mask()->transform(), pf::Transform3D::makeTranslation(0, 9, 0));
}

} // namespace
