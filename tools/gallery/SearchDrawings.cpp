/*
 * Draws four text-entry views: a table header with a search field, text views with placeholders, a
 * text view that flows around a shape, and a search bar with a cancel button. Each function builds
 * its views inside the window callback and shares nothing with the others. Only the search bar is
 * drawn on the virtual clock.
 */
#include "framework/Views/GVSearchTableHeader.h"
#include "framework/Views/GVTextView.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/Application.h"
#include "platform/ui/SearchBar.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    std::shared_ptr<const pf::BitmapImage> searchHeader()
    {
        return renderInWindow({ 320, 64 }, [](pf::Window& window) {
            // The header is 44 high in a 64-point window, so 10 points stay free above and below
            // and its edge lines can be seen.
            auto header = GVSearchTableHeader::create(Rect(0, 10, 320, 44));
            header->setBackgroundColor(Color::grey(0.95));
            auto field = header->searchField();
            // Only the size counts here, as the header centres the field: (320 - 300) / 2 leaves
            // 10 points on either side.
            field->setFrame(Rect(0, 0, 300, 28));
            field->setBorderStyle(pf::TextBorderStyle::RoundedRect);
            field->setBackgroundColor(Color::white());
            field->setFont(pf::Font::systemFont(14));
            field->setPlaceholder("Search");
            // A colour unlike the usual grey, so the picture shows that the field's own
            // placeholder colour is used.
            field->setPlaceholderTextColor(Color::rgb(0.35, 0.45, 0.7));
            window.addSubview(header);
        });
    }

    std::shared_ptr<const pf::BitmapImage> textViewPlaceholders()
    {
        return renderInWindow({ 320, 140 }, [](pf::Window& window) {
            // Left to right, then a view written right to left.
            for (int i = 0; i < 2; ++i) {
                // The placeholder brings its own font and colour. The font matches the one set on
                // the view below, so that the text and the caret beside it agree in size.
                pf::AttributedString placeholder(pf::String(i == 0 ? u"Add a note about this episode"
                                                                   : u"\u05D4\u05D5\u05E1\u05E4\u05EA "
                                                                     u"\u05D4\u05E2\u05E8\u05D4"),
                    pf::TextAttributes::attributes(pf::Font::systemFont(13), Color::grey(0.55)));
                // The views start at y 10 and 75. At 55 high they leave 10 points between them,
                // and the second ends at 130 in a window of 140.
                auto view = GVTextView::create(Rect(10, 10 + i * 65, 300, 55));
                view->setBackgroundColor(Color::rgb(1, 0.98, 0.9));
                view->setFont(pf::Font::systemFont(13));
                // The direction is set on the second view alone, and before its placeholder, so
                // the placeholder is placed for right-to-left text from the start.
                if (i == 1)
                    view->setBaseWritingDirection(pf::WritingDirection::RightToLeft);
                view->setPlaceholder(placeholder);
                window.addSubview(view);
            }
        });
    }

    std::shared_ptr<const pf::BitmapImage> textViewExclusion()
    {
        return renderInWindow({ 320, 150 }, [](pf::Window& window) {
            auto view = pf::TextView::create(Rect(10, 10, 300, 130));
            view->setBackgroundColor(Color::rgb(0.94, 0.97, 1));
            view->setFont(pf::Font::systemFont(12));
            view->setText("Every line that the blue square crosses is laid out beside it, and the lines below it "
                          "take the whole width of the container again. The container keeps five points of padding "
                          "at each end of every line and stops after six lines.");
            // Container space: the square sits 60 points in from the container's left, 10 below its top.
            Rect square(60, 10, 70, 44);
            // The path spans x 60 to 130 and y 10 to 54 in the container. Lines that touch that
            // height give way to it, and lines below 54 are full width again.
            view->textContainer()->setExclusionPaths({ pf::Path::rect(square) });
            // Text that does not fit in six lines is not laid out, even where the view has room
            // below.
            view->textContainer()->setMaximumNumberOfLines(6);
            // The square is in container coordinates but the marker's frame is in those of the
            // text view, so the inset is added. With a top inset of 8, for example, y 10 becomes
            // 18. Without it the marker would not cover the gap in the text.
            auto marker = pf::View::create(Rect(square.origin.x + view->textContainerInset().left,
                square.origin.y + view->textContainerInset().top, square.size.width, square.size.height));
            marker->setBackgroundColor(Color::rgb(0.3, 0.5, 0.9));
            // Added to the text view, not the window, as its frame is measured from the text
            // view's origin.
            view->addSubview(marker);
            window.addSubview(view);
        });
    }

    std::shared_ptr<const pf::BitmapImage> searchBarEditing()
    {
        return onVirtualClock([] {
            return renderInWindow({ 320, 44 }, [](pf::Window& window) {
                auto bar = pf::SearchBar::create(Rect(0, 0, 320, 44));
                bar->setPlaceholder("Search");
                bar->setText("podcasts");
                bar->setShowsCancelButton(true);
                window.addSubview(bar);
            });
        });
    }

} // namespace

std::vector<Drawing> searchDrawings()
{
    return {
        { "search_table_header",
            "A search table header 320 x 44: a 300 x 28 search field centred (its 30-point border runs past the "
            "field's bottom), its placeholder in its own colour, grey lines at the top and the bottom",
            searchHeader },
        { "text_view_placeholder",
            "Empty text views with a placeholder beside the caret: left to right (top) and right to left (bottom)",
            textViewPlaceholders },
        { "text_view_exclusion",
            "A text view whose container flows its lines around a square exclusion path, six lines at most",
            textViewExclusion },
        { "search_bar_cancel", "A search bar with text and its cancel button shown", searchBarEditing },
    };
}

} // namespace Gallery
