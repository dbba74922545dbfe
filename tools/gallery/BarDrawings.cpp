#include "framework/Themes/GVTheme.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Views/GVToolbar.h"
#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <functional>
#include <vector>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // Horizontal bands from the top, each of a height and a colour: where an image lands and what of it was cut
    // off shows at once.
    std::shared_ptr<pf::Image> bands(double width, const std::vector<std::pair<double, Color>>& rows)
    {
        double height = 0;
        for (const auto& row : rows)
            height += row.first;
        pf::ImageContext::begin({ width, height }, true, 2);
        auto& g = *pf::ImageContext::current();
        double y = 0;
        for (const auto& [rowHeight, colour] : rows) {
            g.setFillColor(colour);
            g.fillRect(Rect(0, y, width, rowHeight));
            y += rowHeight;
        }
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    std::shared_ptr<const pf::BitmapImage> renderBar(pf::Size size, const std::function<void(pf::Window&)>& build)
    {
        auto window = pf::Window::create(Rect(0, 0, size.width, size.height));
        window->setBackgroundColor(Color::white());
        build(*window);
        return pf::testing::renderWindow(*window);
    }

    // Items in the application's red and blue looks and a title between them.
    void addThemedItems(GVToolbar& bar)
    {
        auto theme = GVTheme::create();
        auto remove = pf::BarButtonItem::create("Delete");
        theme->stylizeBarButtonItemRed(*remove);
        auto done = pf::BarButtonItem::create("Done");
        theme->stylizeBarButtonItemBlue(*done);
        auto title = pf::Label::create();
        title->setText("Library");
        title->setFont(pf::Font::boldSystemFont(16));
        bar.setTitleView(title);
        bar.setLeftItems(GVBarButtonItemsMake({ remove }), GVBarButtonItemsMake({ done }));
    }

    // A bottom bar whose 50-point image is drawn in its 44 points: the image's top 6 points (red) stand above the
    // bar's top and are cut off, the grey body and the blue foot show.
    std::shared_ptr<const pf::BitmapImage> bottomBarTallImage()
    {
        DeviceForDrawing device(pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::Portrait, { 320, 80 });
        return renderBar({ 320, 80 }, [](pf::Window& window) {
            auto bar = GVToolbar::create(Rect(0, 36, 320, 44));
            bar->setBottom(true);
            bar->setBackgroundImage(bands(320, { { 6, Color::red() }, { 40, Color::grey(0.8) }, { 4, Color::blue() } }),
                pf::ToolbarPosition::Bottom, pf::BarMetrics::Default);
            addThemedItems(*bar);
            window.addSubview(bar);
        });
    }

    // A phone in landscape: the 34-point compact image grows to 36 points from 4 above the 32-point bar, so its
    // top 4 points (red) are cut off, and the items take their compact looks.
    std::shared_ptr<const pf::BitmapImage> miniBar()
    {
        DeviceForDrawing device(pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::LandscapeLeft, { 480, 32 });
        return renderBar({ 480, 32 }, [](pf::Window& window) {
            auto bar = GVToolbar::create(Rect(0, 0, 480, 32));
            bar->setBackgroundImage(
                bands(480,
                    { { 4, Color::red() }, { 28, Color::rgb(0.75, 0.85, 0.75) }, { 2, Color::rgb(0.2, 0.5, 0.2) } }),
                pf::ToolbarPosition::Any, pf::BarMetrics::Compact);
            addThemedItems(*bar);
            window.addSubview(bar);
        });
    }

    // A top bar with its shadow image hanging below it, over the content.
    std::shared_ptr<const pf::BitmapImage> topBarWithShadow()
    {
        DeviceForDrawing device(pf::UserInterfaceIdiom::Phone, pf::InterfaceOrientation::Portrait, { 320, 70 });
        return renderBar({ 320, 70 }, [](pf::Window& window) {
            auto content = pf::View::create(Rect(0, 0, 320, 70));
            content->setBackgroundColor(Color::rgb(0.95, 0.92, 0.85));
            window.addSubview(content);
            auto bar = GVToolbar::create(Rect(0, 0, 320, 44));
            bar->setBackgroundImage(bands(320, { { 43, Color::rgb(0.55, 0.6, 0.7) }, { 1, Color::grey(0.3) } }),
                pf::ToolbarPosition::Any, pf::BarMetrics::Default);
            bar->setShadowImage(
                bands(4, { { 3, Color::grey(0.45) }, { 3, Color::grey(0.65) }, { 3, Color::grey(0.85) } }));
            addThemedItems(*bar);
            window.addSubview(bar);
        });
    }

} // namespace

std::vector<Drawing> barDrawings()
{
    return {
        { "toolbar_bottom_tall_image", "A bottom toolbar drawing its 50-point image in 44 points", bottomBarTallImage },
        { "toolbar_mini", "A mini toolbar of a phone in landscape with its compact looks", miniBar },
        { "toolbar_top_shadow", "A top toolbar with its shadow hanging below it", topBarWithShadow },
    };
}

} // namespace Gallery
