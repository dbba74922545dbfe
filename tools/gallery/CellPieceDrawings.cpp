// The toolkit pieces grid cells are built from: labels that shrink to fit, highlighted image views and collection
// view cells.

#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // A window of the given size on a screen of that size, rendered, with the screen put back.
    template <typename Fill> std::shared_ptr<const pf::BitmapImage> inWindow(double width, double height, Fill fill)
    {
        auto& device = pf::Device::current();
        pf::ScreenFacts saved = device.mainScreen();
        pf::ScreenFacts screen = saved;
        screen.boundsWidth = width;
        screen.boundsHeight = height;
        device.setMainScreen(screen);
        auto window = pf::Window::create(Rect(0, 0, width, height));
        window->setBackgroundColor(Color::white());
        fill(*window);
        window->makeKeyAndVisible();
        auto render = pf::testing::renderWindow(*window);
        device.setMainScreen(saved);
        return render;
    }

    // Badge-like labels (bold 17, white on a dark pill) in ever narrower widths: the text shrinks until it reaches
    // 8/17 of its size, then it is cut. The last row does not adjust, for comparison.
    std::shared_ptr<const pf::BitmapImage> shrinkingLabels()
    {
        return inWindow(200, 170, [](pf::Window& window) {
            const double widths[] = { 160, 110, 70, 40, 110 };
            double y = 8;
            for (size_t i = 0; i < std::size(widths); ++i) {
                auto label = pf::Label::create(Rect(8, y, widths[i], 26));
                label->setText("128 unplayed");
                label->setFont(pf::Font::boldSystemFont(17));
                label->setTextColor(Color::white());
                label->setBackgroundColor(Color::rgb(0.75, 0.2, 0.15));
                label->setTextAlignment(pf::Label::Alignment::Center);
                label->setAdjustsFontSizeToFitWidth(i + 1 < std::size(widths));
                label->setMinimumScaleFactor(8.0f / 17.0f);
                window.addSubview(label);
                y += 32;
            }
        });
    }

    std::shared_ptr<pf::Image> swatch(const Color& fill, const Color& mark)
    {
        if (!pf::ImageContext::begin({ 40, 40 }, false, 2))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(fill);
        g.fillRect(Rect(0, 0, 40, 40));
        g.setFillColor(mark);
        g.fillRect(Rect(14, 6, 12, 28));
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    // Three image views with the same pair of images: plain, highlighted, and highlighted without a highlighted
    // image (which keeps showing the image).
    std::shared_ptr<const pf::BitmapImage> highlightedImageViews()
    {
        return inWindow(160, 56, [](pf::Window& window) {
            auto normal = swatch(Color::rgb(0.85, 0.85, 0.9), Color::rgb(0.2, 0.3, 0.6));
            auto highlighted = swatch(Color::rgb(0.2, 0.3, 0.6), Color::white());
            for (int i = 0; i < 3; ++i) {
                auto view = std::make_shared<pf::ImageView>(Rect(8 + i * 52, 8, 40, 40));
                view->setImage(normal);
                if (i < 2)
                    view->setHighlightedImage(highlighted);
                view->setHighlighted(i > 0);
                window.addSubview(view);
            }
        });
    }

    // Collection view cells whose content views carry a cover and a title, in a strip: the content view follows
    // the cell's size.
    std::shared_ptr<const pf::BitmapImage> collectionViewCells()
    {
        return inWindow(220, 100, [](pf::Window& window) {
            const double widths[] = { 60, 80, 50 };
            double x = 8;
            for (double width : widths) {
                auto cell = pf::CollectionViewCell::create(Rect(x, 8, 40, 60));
                cell->setBackgroundColor(Color::rgb(0.9, 0.9, 0.85));
                auto& content = cell->contentView();
                content->setBackgroundColor(Color::rgb(0.8, 0.88, 0.95));
                auto cover = pf::View::create(Rect(4, 4, 32, 40));
                cover->setBackgroundColor(Color::rgb(0.3, 0.45, 0.7));
                cover->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
                content->addSubview(cover);
                auto title = pf::Label::create(Rect(0, 46, 40, 14));
                title->setText("Title");
                title->setFont(pf::Font::systemFont(11));
                title->setTextAlignment(pf::Label::Alignment::Center);
                title->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleTopMargin);
                content->addSubview(title);
                window.addSubview(cell);
                cell->setFrame(Rect(x, 8, width, 84));
                x += width + 8;
            }
        });
    }

} // namespace

std::vector<Drawing> cellPieceDrawings()
{
    return {
        { "label_shrink_to_fit",
            "Badge labels in narrower widths: the text shrinks down to 8/17 of its size, then is cut; the last does "
            "not adjust",
            shrinkingLabels },
        { "image_view_highlighted", "Image views: plain, highlighted, and highlighted without a highlighted image",
            highlightedImageViews },
        { "collection_view_cells", "Collection view cells whose content views follow their sizes",
            collectionViewCells },
    };
}

} // namespace Gallery
