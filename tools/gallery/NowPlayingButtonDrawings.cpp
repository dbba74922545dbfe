// The now-playing button, as it shows and while a finger is on it, and the subtitles chooser with its check mark.

#include "framework/AV/Views/GVBackdropContentViewController.h"
#include "framework/AV/Views/GVNowPlayingButton.h"
#include "framework/AV/Views/GVSubtitlesViewController.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    std::shared_ptr<const pf::BitmapImage> nowPlayingButton(bool highlighted)
    {
        return renderInWindow({ 120, 44 }, [highlighted](pf::Window& window) {
            window.setTintColor(pf::Color::rgb(0, 122.0 / 255, 1));
            auto button = GVNowPlayingButton::create();
            // Made, the button is sized to fit: at least 60 wide, as tall as its title (none).
            button->setFrame(pf::Rect(10, 6, 100, 32));
            button->setHighlighted(highlighted);
            window.addSubview(button);
        });
    }

    // Three subtitles with the second chosen, on the backdrop container that presents the chooser.
    std::shared_ptr<const pf::BitmapImage> subtitlesChooser()
    {
        // The window holds the views only: the controllers live here until the render is made.
        std::shared_ptr<GVBackdropContentViewController> container;
        return renderInWindow({ 320, 240 }, [&container](pf::Window& window) {
            pf::Array options;
            for (const char* name : { "English", "French", "German" })
                options.push_back(pf::Dictionary { { "displayName", name }, { "mediaType", "sbtl" } });
            auto group = std::make_shared<pf::MediaSelectionGroup>(
                pf::MediaCharacteristicLegible, pf::Dictionary { { "options", std::move(options) } });
            auto chooser = GVSubtitlesViewController::create(group, group->options()[1]);
            container = GVBackdropContentViewController::create(chooser);
            window.addSubview(container->view());
            chooser->viewWillAppear(false);
            chooser->tableView()->reloadData();
        });
    }

} // namespace

std::vector<Drawing> nowPlayingButtonDrawings()
{
    return {
        { "now_playing_button", "The now-playing button: the text right-aligned against the chevron, in the tint",
            [] { return nowPlayingButton(false); } },
        { "now_playing_button_highlighted", "Highlighted, the text and the chevron show at alpha 0.2",
            [] { return nowPlayingButton(true); } },
        { "subtitles_chooser", "The subtitles chooser on its backdrop: \"Off\" and three options, French checked",
            subtitlesChooser },
    };
}

} // namespace Gallery
