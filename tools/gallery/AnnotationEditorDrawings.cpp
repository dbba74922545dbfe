// The note editor on its page, by day and by night, and the highlighted text label.

#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabel.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoteEditorController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // Fixed answers for the editor: the note and the uuid carry text, the other strings are empty
    // and both dates are absent, so nothing in the annotation itself ties the picture to the day
    // it is drawn.
    struct EditedAnnotation : KRAnnotationProtocol {
        int32_t annotationType() const override { return 2; }
        pf::String annotationLocation() const override { return {}; }
        pf::String annotationNote() const override
        {
            return "Ask about the second draft.\nThe map on page 12 differs from the one in chapter one.";
        }
        pf::String annotationRepresentativeText() const override { return {}; }
        pf::String annotationSelectedText() const override { return {}; }
        pf::String annotationUuid() const override { return "gallery-note"; }
        std::optional<pf::Date> annotationCreationDate() const override { return std::nullopt; }
        std::optional<pf::Date> annotationModificationDate() const override { return std::nullopt; }
        int32_t annotationStyle() const override { return 3; }
    };

    // Its delegate ignores the edited text: nothing edits here.
    struct Ignoring : KRAnnotationPopoverViewControllerDelegate {
        void editorControllerEditedAnnotationToText(KRAnnotationPopoverViewController&,
            const std::shared_ptr<KRAnnotationProtocol>&, const pf::String&) override
        {
        }
    };

    // The editor shown above a word of the page, once its pop-in has ended.
    std::shared_ptr<const pf::BitmapImage> noteEditor(bool night)
    {
        // The pop-in takes clock time, so building, rendering and hiding all run on the virtual
        // clock, which moves when this code advances it.
        return onVirtualClock([night] {
            // The delegate and the editor are created outside the fill lambda because both must
            // outlast it: the editor is still needed for the hide after the render.
            auto ignoring = std::make_shared<Ignoring>();
            auto editor = KRNoteEditorController::create();
            auto render = renderInWindow({ 400, 340 }, [&](pf::Window& window) {
                auto page = pf::View::create(Rect(0, 0, 400, 340));
                page->setBackgroundColor(night ? Color::grey(0.12) : Color::rgb(0.98, 0.96, 0.9));
                window.addSubview(page);
                auto word = pf::Label::create(Rect(150, 296, 100, 20));
                word->setText("meridian");
                word->setTextColor(night ? Color::grey(0.85) : Color::grey(0.15));
                word->setBackgroundColor(Color::clear());
                page->addSubview(word);
                // Delegate, annotation and theme are all in place before the editor is presented,
                // so it comes up with its text and colours.
                editor->setDelegate(ignoring);
                editor->setAnnotation(std::make_shared<EditedAnnotation>());
                editor->setTheme(KRAnnotationTheme::yellowTheme(night));
                // The rectangle is in the page's coordinates and lies inside the label: x 160 to
                // 224 within 150 to 250, y 298 to 314 within 296 to 316. It leaves 298 points
                // above it for the card and 26 below, so moving the word means moving both
                // rectangles.
                editor->presentFromRect(Rect(160, 298, 64, 16), page);
                // Advancing by the editor's own fade duration follows a change of that constant;
                // the main queue is then run until idle, so that work waiting on the end of the
                // fade is done before the picture is taken.
                pf::Clock::advance(kKRAnnotationPopoverFadeAnimationDuration);
                pf::testing::runMainUntilIdle();
            });
            // The picture is already taken, so hiding cannot change it. The extra second passes
            // while the virtual clock still rules, leaving time for the dismissal.
            editor->hide();
            pf::Clock::advance(1);
            return render;
        });
    }

    // Keeps the note, uuid and dates of its base and replaces what a list row needs. The selected
    // text occurs word for word in the representative text; change the two strings together.
    struct ListedAnnotation : EditedAnnotation {
        pf::String annotationRepresentativeText() const override
        {
            return "The river bends twice before the town, and the old mill stands at the second bend where the "
                   "water runs fast and cold all year round.";
        }
        pf::String annotationSelectedText() const override { return "the old mill stands at the second bend"; }
        int32_t annotationStyle() const override { return 1; }
    };

    // A label in a list row, two lines of 15-point text with the highlighted words on their band.
    std::shared_ptr<const pf::BitmapImage> highlightedLabel()
    {
        return onVirtualClock([] {
            return renderInWindow({ 340, 80 }, [](pf::Window& window) {
                auto label = KRHighlightedTextLabel::create(Rect(10, 14, 320, 52));
                auto theme = GVTheme::create();
                theme->setContentBackgroundColor(Color::white());
                theme->setContentTextColor(Color::grey(0.2));
                label->setTheme(theme);
                label->setFont(pf::Font::systemFont(15));
                label->setAnnotation(std::make_shared<ListedAnnotation>());
                window.addSubview(label);
                // Layout comes before display, so the text is drawn for the label's final bounds
                // of 320 x 52.
                window.layoutIfNeeded();
                window.displayIfNeeded();
            });
        });
    }

} // namespace

// The note entries wrap their call in a lambda to fix the night flag, while the label's function
// takes no argument and is passed as it is. Nothing is drawn until an entry's function is called.
std::vector<Drawing> annotationEditorDrawings()
{
    return {
        { "note_editor_day",
            "The note editor in the yellow theme by day, above the word it belongs to, its arrow "
            "pointing at it; the ruled lines under the text fade out at the card's edges",
            [] { return noteEditor(false); } },
        { "note_editor_night", "The same note editor by night", [] { return noteEditor(true); } },
        { "highlighted_label",
            "A highlighted text label: two lines of an annotation's sentence, the second cut with "
            "the ellipsis, the highlighted words on the green band beneath the text",
            highlightedLabel },
    };
}

} // namespace Gallery
