// The decorations are installed once for the whole process (the shared class tables change for good), so these
// tests run in a process of their own.

#include "DecorationsFixture.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"
#include "framework/Kestrun/KRCore/Annotations/KRMarginNotesController.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"
#include "framework/View Controllers/KRMarginNotesController+GVAccessibilityExtensions.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/View+GVAccessibilityExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/text/Locale.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using pf::AccessibilityNotification;
using pf::Rect;
namespace ax = Object_GVAccessibilitySafeCategory;

// An annotation the runtime can read by key, as a stored one is.
class KeyedAnnotation : public pf::Object, public pf::KeyValueCoding, public KRAnnotationProtocol {
public:
    pf::String note;
    pf::String selected;
    pf::String sentence;
    pf::String className() const override { return "KeyedAnnotation"; }
    // Null selected text is returned as an empty value, whereas the note is wrapped as it is. An
    // unknown key raises instead of returning an empty value, so a caller can tell a missing key
    // from an absent value.
    pf::Value valueForKey(const pf::String& key) const override
    {
        if (key == "annotationSelectedText")
            return selected.isNull() ? pf::Value() : pf::Value(selected);
        if (key == "annotationNote")
            return pf::Value(note);
        // A fixed label, which the margin note test expects to find again as the layer's
        // accessibility value.
        if (key == "accessibilityLabel")
            return pf::Value(pf::String("highlight, blue"));
        pf::Exception::raise(pf::UndefinedKeyException, key);
    }
    int32_t annotationType() const override { return 2; }
    pf::String annotationLocation() const override { return {}; }
    pf::String annotationNote() const override { return note; }
    pf::String annotationRepresentativeText() const override { return sentence; }
    pf::String annotationSelectedText() const override { return selected; }
    pf::String annotationUuid() const override { return "keyed"; }
    std::optional<pf::Date> annotationCreationDate() const override { return std::nullopt; }
    std::optional<pf::Date> annotationModificationDate() const override { return std::nullopt; }
    int32_t annotationStyle() const override { return 2; }
};

// Accepts the editor's report of changed text and ignores it, since these tests look only at
// accessibility state.
class Editing : public KRAnnotationPopoverViewControllerDelegate {
public:
    void editorControllerEditedAnnotationToText(
        KRAnnotationPopoverViewController&, const std::shared_ptr<KRAnnotationProtocol>&, const pf::String&) override
    {
    }
};

// Names itself as the container for the margin note layers. Because it returns shared_from_this(),
// an instance must be owned by a shared_ptr before the controller asks for it.
class MarginContainer : public pf::Object, public KRMarginNotesControllerAccessibilityDelegate {
public:
    pf::String className() const override { return "MarginContainer"; }
    std::optional<pf::ObjectRef> accessibilityContainerForMarginNoteLayersInMarginNotesController(
        KRMarginNotesController&) override
    {
        return shared_from_this();
    }
};

// Picks the screen changes out of all notices recorded since the last reset, keeping their order.
// Each call reads the record anew, so a result taken earlier does not grow.
std::vector<pf::testing::AccessibilityNotice> screenChanges()
{
    std::vector<pf::testing::AccessibilityNotice> found;
    for (const auto& notice : pf::testing::accessibilityNotices())
        if (notice.notification == AccessibilityNotification::ScreenChanged)
            found.push_back(notice);
    return found;
}

class AnnotationDecorations : public decorations_test::DecorationsFixture {
protected:
    static void SetUpTestSuite() { installDecorations(); }
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the window, page and annotation
        // exist only within its environment.
        DecorationsFixture::SetUp();
        window = pf::Window::create(Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        page = pf::View::create(Rect(0, 0, 768, 1024));
        window->addSubview(page);
        annotation = std::make_shared<KeyedAnnotation>();
        // The three texts differ on purpose: a label built from the wrong one cannot match the
        // expected string.
        annotation->note = "check the date";
        annotation->selected = "the old mill";
        annotation->sentence = "By the river stands the old mill.";
    }
    void TearDown() override
    {
        // Moves the clock on so that a fade still under way can end before the base fixture is
        // taken down.
        pf::Clock::advance(1);
        DecorationsFixture::TearDown();
    }
    // Returns an editor that is fully on screen. The delegate, annotation and theme are set before
    // presenting; then the clock is moved by exactly the fade's duration and the main queue is
    // drained, so work due at the end of the fade has run before a test looks.
    std::shared_ptr<KRNoteEditorController> shownEditor()
    {
        auto editor = KRNoteEditorController::create();
        editor->setDelegate(editing);
        editor->setAnnotation(annotation);
        editor->setTheme(KRAnnotationTheme::greenTheme(false));
        editor->presentFromRect(Rect(300, 500, 40, 20), page);
        pf::Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
        pf::testing::runMainUntilIdle();
        return editor;
    }

    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::View> page;
    std::shared_ptr<KeyedAnnotation> annotation;
    // Held by the fixture, so the delegate outlives every editor a test creates, however the
    // editor refers to it.
    std::shared_ptr<Editing> editing = std::make_shared<Editing>();
};

TEST_F(AnnotationDecorations, TheNoteEditorIsANoteWindowInADismissRegionWhileShown)
{
    auto editor = shownEditor();
    auto view = editor->view();
    EXPECT_EQ(ax::gvaxIdentification(*view), pf::String("KRNoteWindow"));
    EXPECT_EQ(view->accessibilityTraits(), GVAccessibilityTraitTouchContainer);
    EXPECT_TRUE(view->accessibilityViewIsModal());
    // Presenting marks two views: the editor's own view as the modal note window, and the view it
    // was presented from as the region that closes it.
    EXPECT_EQ(ax::gvaxIdentification(*page), pf::String("KRNoteWindowDismissRegion"));
    EXPECT_EQ(page->accessibilityLabel(), pf::String("Close note"));
    auto changes = screenChanges();
    ASSERT_EQ(changes.size(), 2u) << "on presenting and once shown";
    for (const auto& change : changes)
        EXPECT_EQ(change.argument, pf::Value(kGVAXScreenChangePopup));

    EXPECT_EQ(editor->textView()->accessibilityLabel(), pf::String("Note"));
    EXPECT_EQ(View_GVAccessibilityExtensions::gvaxParentAnnotationPopoverViewController(*editor->textView()), editor);

    // Drops the two notices from presenting, so the count after hiding covers the hiding alone.
    pf::testing::resetAccessibilityNotices();
    editor->hide();
    // Checked without advancing the clock: the mark must be gone as soon as hide() returns, not
    // when the fade ends.
    EXPECT_TRUE(ax::gvaxIdentification(*page).isNull()) << "the region is unmarked as the note goes";
    EXPECT_EQ(screenChanges().size(), 1u) << "the popover's hiding";
    // An empty argument sets this notice apart from those sent on presenting, which carry the
    // popup value.
    EXPECT_TRUE(screenChanges().front().argument.isNone());
}

TEST_F(AnnotationDecorations, EscapeFromTheNoteOrItsTextHidesTheEditor)
{
    auto editor = shownEditor();
    EXPECT_TRUE(editor->view()->accessibilityPerformEscape()) << "the note window posts the hide notification";
    // This escape works through a posted notification, so the main queue is drained before the
    // editor is expected to be hidden. The escape through the text view further down takes effect
    // directly and is checked at once.
    pf::testing::runMainUntilIdle();
    EXPECT_FALSE(editor->isShown());

    // Lets the first editor's hiding run its course before another is presented on the same page.
    pf::Clock::advance(1);
    auto again = shownEditor();
    EXPECT_TRUE(again->textView()->accessibilityPerformEscape()) << "through the text view's parent popover";
    EXPECT_FALSE(again->isShown());

    again->releaseOutlets();
    editor->releaseOutlets();
    auto text = pf::TextView::create();
    // The reference is set by hand on a new text view, which is then made the editor's outlet, so
    // the final check tests only whether releaseOutlets() clears it.
    View_GVAccessibilityExtensions::gvaxSetParentAnnotationPopoverViewController(*text, again);
    again->setTextView(text);
    again->releaseOutlets();
    EXPECT_FALSE(View_GVAccessibilityExtensions::gvaxParentAnnotationPopoverViewController(*text))
        << "releasing the outlets clears the text view's reference";
}

TEST_F(AnnotationDecorations, ThePlainPopoverIsModalAndItsViewANoteWindow)
{
    // This popover is never presented, so its marks must be in place as soon as the view exists.
    auto popover = KRAnnotationPopoverViewController::create();
    auto view = popover->view();
    EXPECT_TRUE(view->accessibilityViewIsModal());
    EXPECT_EQ(ax::gvaxIdentification(*view), pf::String("KRNoteWindow"));
}

TEST_F(AnnotationDecorations, AMarginNoteLayerIsAButtonSpeakingTheNote)
{
    KRMarginNotesController controller;
    auto container = std::make_shared<MarginContainer>();
    auto note = std::make_shared<KRMarginNote>();
    note->setAnnotation(annotation);
    note->setTheme(KRAnnotationTheme::greenTheme(false));
    auto plain = std::make_shared<KRMarginNote>();
    plain->setAnnotation(annotation);
    // The order matters: this note is added before the delegate is set and the other one after it.
    // The container is asked for when a note is added, so only the later layer gets one, while
    // both become accessibility elements.
    controller.addMarginNote(plain);
    KRMarginNotesController_GVAccessibilityExtensions::gvaxSetAccessibilityDelegate(controller, container);
    controller.addMarginNote(note);

    // Layers are looked up by the address of the note object, so two notes sharing one annotation
    // still have separate layers.
    auto layer = controller.marginNoteLayers().objectForKey(note.get());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->valueForKey("isAccessibilityElement"), pf::Value(true));
    // The label joins a fixed prefix to the annotation's note, while the value comes from the
    // annotation's own accessibility label.
    EXPECT_EQ(layer->valueForKey("accessibilityLabel"), pf::Value(pf::String("Margin note, check the date")));
    EXPECT_EQ(layer->valueForKey("accessibilityValue"), pf::Value(pf::String("highlight, blue")));
    EXPECT_EQ(layer->valueForKey("accessibilityTraits").uint64Value(), pf::AccessibilityTraitButton);
    using namespace KRMarginNotesController_GVAccessibilityExtensions;
    EXPECT_EQ(gvaxAccessibilityContainerOfNoteLayer(*layer), container);
    auto earlier = controller.marginNoteLayers().objectForKey(plain.get());
    EXPECT_FALSE(gvaxAccessibilityContainerOfNoteLayer(*earlier)) << "added before the delegate was set";
    EXPECT_EQ(earlier->valueForKey("isAccessibilityElement"), pf::Value(true));

    // Releases the test's own reference, so both lookups can come back empty only if neither the
    // controller nor the layer owns the container.
    container.reset();
    EXPECT_FALSE(gvaxAccessibilityDelegate(controller)) << "the delegate is not kept alive";
    EXPECT_FALSE(gvaxAccessibilityContainerOfNoteLayer(*layer)) << "nor the container";
}

TEST_F(AnnotationDecorations, AHighlightedLabelSpeaksTheSelectedTextExceptInsideATableCell)
{
    // The label counts as an element only when it has selected text and is outside a cell; either
    // condition failing is enough to exclude it.
    struct Case {
        const char* name;
        const char* selected;
        bool inCell;
        bool element;
    } cases[] = {
        { "on its own", "the old mill", false, true },
        { "in a table cell", "the old mill", true, false },
        { "with nothing selected", "", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = KRHighlightedTextLabel::create(Rect(0, 0, 300, 40));
        // The text is changed before the annotation is handed over, so the label sees this round's
        // text from the start.
        annotation->selected = c.selected;
        label->setAnnotation(annotation);
        auto cell = std::make_shared<pf::TableViewCell>();
        if (c.inCell)
            cell->addSubview(label);
        // The spoken text stays the same inside a cell; only the element flag on the next line
        // changes.
        EXPECT_EQ(label->accessibilityLabel(), pf::String(c.selected));
        EXPECT_EQ(label->isAccessibilityElement(), c.element);
    }
}

} // namespace
