// The video views: the no-content panel on a small and a large view, the layer view showing a picture, the
// window on an external screen, and the inline overlay over a picture.

#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/AV/Views/GVVideoPlaybackInlineView.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    // The panel's size rule reads the device idiom; these drawings are made on a tablet.
    class OnATablet {
    public:
        // The platform helpers cache answers that depend on the idiom, so the caches are reset
        // after the change; otherwise views could go on seeing the former device. The destructor
        // repeats the two steps in the same order with the saved idiom.
        OnATablet()
            : m_saved(pf::Device::current().idiom())
        {
            pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
            GVResetPlatformCaches();
        }
        ~OnATablet()
        {
            pf::Device::current().setIdiom(m_saved);
            GVResetPlatformCaches();
        }

    private:
        pf::UserInterfaceIdiom m_saved;
    };

    // A scripted 16:9 video on the virtual clock, for as long as the drawing runs.
    class ScriptedVideo {
    public:
        // The virtual clock comes first, so that the player and its scripted events run on it. The
        // asset is opened with the same address as the scripted entry, which is how the service
        // finds it. The short advance then passes the event at time 0, leaving the item ready with
        // a 1280 × 720 picture.
        ScriptedVideo()
        {
            pf::Clock::setVirtual();
            pf::MediaService::shared().load(pf::Dictionary { { "assets",
                pf::Array { pf::Dictionary { { "url", "https://example.com/gallery.m4v" }, { "duration", 60 },
                    { "tracks", pf::Array { pf::Dictionary { { "mediaType", "vide" } } } },
                    { "events",
                        pf::Array { pf::Dictionary { { "at", 0 }, { "status", "ready" },
                            { "presentationSize", pf::Array { 1280, 720 } } } } } } } } });
            player = pf::MediaPlayer::create();
            player->replaceCurrentItemWithPlayerItem(pf::MediaPlayerItem::create(
                pf::MediaAsset::create(pf::URL::fromString("https://example.com/gallery.m4v"))));
            pf::Clock::advance(0.1);
            pf::testing::runMainUntilIdle();
        }
        // Undoes the set-up backwards: the item and the player go first, the idle run clears work
        // they left queued, and only then are the service script and the real clock restored.
        ~ScriptedVideo()
        {
            player->replaceCurrentItemWithPlayerItem(nullptr);
            player = nullptr;
            pf::testing::runMainUntilIdle();
            pf::MediaService::shared().reset();
            pf::Clock::setReal();
        }
        // Drawings declare their ScriptedVideo before any view or layer, so it is destroyed last
        // and this player outlasts their use of it.
        std::shared_ptr<pf::MediaPlayer> player;
    };

    // Layout has to come before display, so that contents are drawn at their final sizes. The
    // result covers the view's frame at the main screen's scale.
    std::shared_ptr<const pf::BitmapImage> render(pf::View& view)
    {
        view.layoutIfNeeded();
        view.displayIfNeeded();
        return pf::renderLayerToImage(view.layer(), view.frame(), pf::Screen::mainScreen()->scale());
    }

    // Shows the no-content panel for one of two reasons: an active route with a name, or an
    // external display. The second case has no route to set and asks for the panel's update
    // itself.
    std::shared_ptr<const pf::BitmapImage> panel(const pf::Rect& frame, bool wavry)
    {
        // Must exist before the view is made and laid out, since the panel's sizes depend on the
        // idiom. It lasts until the image has been rendered, because the return value is computed
        // before locals are destroyed.
        OnATablet tablet;
        auto view = std::make_shared<GVAVVideoView>();
        view->setFrame(frame);
        view->setBackgroundColor(pf::Color::black());
        if (wavry) {
            view->setWavryRouteName("Living Room");
            view->setWavryActive(true);
        } else {
            view->setExternalDisplay(true);
            view->updateWavryNoContentView();
        }
        view->layout(true);
        return render(*view);
    }

    std::shared_ptr<const pf::BitmapImage> smallPanel()
    {
        return panel(pf::Rect(0, 0, 320, 240), true);
    }
    // 768 is the smallest width that gets the large look; one point less would fall under the
    // small one.
    std::shared_ptr<const pf::BitmapImage> largePanel()
    {
        return panel(pf::Rect(0, 0, 768, 432), false);
    }

    // The view is square so that the fitting shows: a 16:9 picture 240 points wide is 135 high,
    // which leaves 52.5 points of black above and below.
    std::shared_ptr<const pf::BitmapImage> layerView()
    {
        ScriptedVideo video;
        auto view = std::make_shared<GVAVVideoView>();
        view->setFrame(pf::Rect(0, 0, 240, 240));
        view->setBackgroundColor(pf::Color::black());
        auto layerView = GVAVPlayerLayerView::playerLayerViewWithPlayer(video.player);
        view->setVideoLayerView(layerView);
        // Readiness is set by hand here, and the idle run after it lets the view react before it
        // is rendered.
        layerView->videoLayer()->setReadyForDisplay(true);
        pf::testing::runMainUntilIdle();
        return render(*view);
    }

    // The connected screen has the picture's own shape, 320 × 180 against 1280 × 720, so fitting
    // by aspect fills it without bars.
    std::shared_ptr<const pf::BitmapImage> externalWindow()
    {
        ScriptedVideo video;
        auto screen = pf::testing::connectScreen(pf::Rect(0, 0, 320, 180), 1);
        auto window = pf::Window::create(screen->bounds());
        window->setScreen(screen);
        auto external = std::make_shared<GVAVExternalVideoView>(screen->bounds());
        external->setBackgroundColor(pf::Color::black());
        window->addSubview(external);
        auto layer = pf::PlayerLayer::create(video.player);
        layer->setVideoGravity(pf::VideoGravity::ResizeAspect);
        external->setVideoLayer(layer);
        auto image = pf::testing::renderWindow(*window);
        // The screen is registered beyond this function, so it is disconnected again, but only
        // once the window on it has been rendered.
        pf::testing::disconnectScreen(screen);
        return image;
    }

    // The inline overlay over a playing picture of the frame's size; a highlighted full-screen button shows the
    // other look.
    std::shared_ptr<const pf::BitmapImage> inlineOverlay(const pf::Rect& frame, bool highlightFullScreen)
    {
        ScriptedVideo video;
        auto view = std::make_shared<GVAVVideoView>();
        view->setFrame(frame);
        view->setBackgroundColor(pf::Color::black());
        auto layerView = GVAVPlayerLayerView::playerLayerViewWithPlayer(video.player);
        view->setVideoLayerView(layerView);
        layerView->videoLayer()->setReadyForDisplay(true);
        pf::testing::runMainUntilIdle();
        auto overlay = std::make_shared<GVVideoPlaybackInlineView>();
        // As a subview the overlay takes the bounds, not the frame, and would stay aligned even if
        // the view's origin were not zero.
        overlay->setFrame(view->bounds());
        view->addSubview(overlay);
        if (highlightFullScreen) {
            // The fade runs on the virtual clock that ScriptedVideo has set, so it moves on only
            // through the advance below.
            overlay->fullScreenButton()->setHighlighted(true);
            // The drawing shows where the fade ends.
            pf::Clock::advance(1);
            pf::testing::runMainUntilIdle();
        }
        return render(*view);
    }

    std::shared_ptr<const pf::BitmapImage> smallInlineOverlay()
    {
        return inlineOverlay(pf::Rect(0, 0, 320, 180), false);
    }
    // 768 × 432 is 16:9 like the small frame, so in both drawings the picture fills the view and
    // the buttons lie over it.
    std::shared_ptr<const pf::BitmapImage> largeInlineOverlay()
    {
        return inlineOverlay(pf::Rect(0, 0, 768, 432), true);
    }

} // namespace

// The functions are listed without onVirtualClock: those that need a virtual clock get it from
// ScriptedVideo, and the panels do not advance time.
std::vector<Drawing> videoDrawings()
{
    return {
        { "video_panel_small", "The Wavry panel on a view under 768 points wide: small fonts, half-size picture",
            smallPanel },
        { "video_panel_large", "The external-display panel on a view 768 points wide: large fonts and gaps",
            largePanel },
        { "video_layer_view", "A video view showing its layer view once the layer is ready: a 16:9 picture fitted",
            layerView },
        { "video_external_window", "The window on a connected 320 x 180 screen with its player layer", externalWindow },
        { "video_inline_small", "The inline overlay over a 320 x 180 picture: two frosted buttons at the lower right",
            smallInlineOverlay },
        { "video_inline_large", "The inline overlay over a 768 x 432 picture, its full-screen button highlighted",
            largeInlineOverlay },
    };
}

} // namespace Gallery
