/*
 * Checks how a video view shows its player layer, and how it swaps in a panel with a picture, a
 * headline and a route text while the video plays on another screen. The fixture gives each test a
 * new view with a recording delegate on a pretend tablet, with pictures read from a test manifest.
 * Flags and the route name go in first, an update or a flag change builds the panel, and a layout
 * pass then gives it fonts and frames. Layer readiness arrives through the main queue, so those
 * tests drain it before they look. The last tests cover the layer view and the external view by
 * themselves.
 */
#include "framework/AV/Engine/GVAVPlayer.h"
#include "framework/AV/Engine/GVAVVideoViews.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Records what reaches the video view's delegate.
class RecordingVideoDelegate : public GVAVVideoViewDelegate {
public:
    void videoViewWillMoveToWindow(GVAVVideoView&, const std::shared_ptr<pf::Window>& window) override
    {
        // Keeping the pointers lets a test check both how many moves were reported and which
        // window each one named.
        windows.push_back(window);
    }
    void videoViewReadyForDisplay(GVAVVideoView&) override
    {
        // Checked inside the callback because one test sets the readiness from another thread, and
        // the thread can't be told afterwards from the counter.
        EXPECT_TRUE(pf::dispatch::Queue::isMainThread());
        ++readyCalls;
    }
    std::vector<std::shared_ptr<pf::Window>> windows;
    int readyCalls = 0;
};

class GVAVVideoViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device object is shared by the whole process, so its idiom is kept here and put back
        // in TearDown; otherwise later tests would run as a tablet.
        savedIdiom = pf::Device::current().idiom();
        pf::Device::current().setIdiom(pf::UserInterfaceIdiom::Pad);
        // The caches are reset after the idiom changes, so nothing remembered from the earlier
        // idiom reaches the view built below.
        GVResetPlatformCaches();
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        pf::Image::clearNamedCache();
        view = std::make_shared<GVAVVideoView>();
        view->setFrame(pf::Rect(0, 0, 1024, 600));
        delegate = std::make_shared<RecordingVideoDelegate>();
        view->setDelegate(delegate);
    }
    void TearDown() override
    {
        // Callbacks still queued on the main thread run now, while the view, the delegate and the
        // tablet idiom are still in place.
        pf::testing::runMainUntilIdle();
        pf::Device::current().setIdiom(savedIdiom);
        GVResetPlatformCaches();
        pf::ImageManifest::setPath(pf::String());
        pf::Image::clearNamedCache();
    }
    static std::string text(const std::shared_ptr<pf::Label>& label) { return label->text().utf8(); }

    pf::UserInterfaceIdiom savedIdiom {};
    std::shared_ptr<GVAVVideoView> view;
    std::shared_ptr<RecordingVideoDelegate> delegate;
};

TEST_F(GVAVVideoViewsTest, PanelTextsByFlagsAndRouteName)
{
    struct Case {
        const char* name;
        bool wavry;
        bool external;
        const char* route;
        const char* headline;
        const char* routeText;
    };
    for (const Case& c : std::vector<Case> {
             { "wavry without a route", true, false, "", "Wavry", "" },
             { "wavry with a route", true, false, "Kitchen", "Wavry", "The video is playing on \"Kitchen\"." },
             { "external display", false, true, "", "TV Connected", "The video is playing on \"TV\"." },
             { "both: wavry wins", true, true, "Den", "Wavry", "The video is playing on \"Den\"." },
         }) {
        // A new view for each case, so a panel left from the case before can't satisfy the checks.
        auto fresh = std::make_shared<GVAVVideoView>();
        fresh->setWavryRouteName(c.route);
        EXPECT_FALSE(fresh->wavryBackground()) << c.name << ": no flag, no panel";
        fresh->setExternalDisplay(c.external);
        fresh->setWavryActive(c.wavry);
        // The explicit update is needed for the external display case: there setWavryActive(false)
        // repeats the current value and builds nothing.
        fresh->updateWavryNoContentView();
        // Stops the test here if there is no panel, because the lines below go through its labels
        // and picture.
        ASSERT_TRUE(fresh->wavryBackground()) << c.name;
        EXPECT_EQ(text(fresh->wavryLabel()), c.headline) << c.name;
        EXPECT_EQ(text(fresh->wavryRouteLabel()), c.routeText) << c.name;
        EXPECT_EQ(fresh->wavryBackground()->superview().get(), fresh.get()) << c.name;
        EXPECT_EQ(fresh->wavryTVImage()->superview(), fresh->wavryBackground()) << c.name;
    }
}

TEST_F(GVAVVideoViewsTest, SettingWavryActiveToItsValueNeitherBuildsNorRemoves)
{
    view->setWavryActive(false);
    EXPECT_FALSE(view->wavryBackground());
    view->setWavryActive(true);
    // Holding the first panel keeps it alive after the view drops it. Its superview can then be
    // checked, and the rebuilt panel can't turn up at the same address and pass for the old one.
    auto panel = view->wavryBackground();
    ASSERT_TRUE(panel);
    view->setWavryActive(true);
    EXPECT_EQ(view->wavryBackground(), panel);
    view->setWavryActive(false);
    EXPECT_FALSE(view->wavryBackground());
    EXPECT_FALSE(panel->superview()) << "the old panel left the view";
    view->setWavryActive(true);
    EXPECT_NE(view->wavryBackground(), panel) << "rebuilt from nothing on the way back";
}

TEST_F(GVAVVideoViewsTest, AShownPanelComesToTheFrontAndFollowsLaterChanges)
{
    view->setExternalDisplay(true);
    view->updateWavryNoContentView();
    auto panel = view->wavryBackground();
    auto other = pf::View::create();
    // The extra subview covers the panel, so the next change has something to bring it in front
    // of.
    view->addSubview(other);
    EXPECT_EQ(view->subviews().back(), other);
    // Setting the name is enough to refresh a shown panel, with no explicit update. The headline
    // stays on the external display text because Wavry is not active yet.
    view->setWavryRouteName("Den");
    EXPECT_EQ(view->subviews().back(), panel);
    EXPECT_EQ(text(view->wavryLabel()), "TV Connected");
    view->setWavryActive(true);
    EXPECT_EQ(view->wavryBackground(), panel) << "kept, not rebuilt";
    EXPECT_EQ(text(view->wavryLabel()), "Wavry");
    EXPECT_EQ(text(view->wavryRouteLabel()), "The video is playing on \"Den\".");
}

// The two widths sit on either side of the 768 limit: 767 gives the small panel with half-height
// picture, smaller fonts and no gaps, 768 the large one with gaps of 15.
TEST_F(GVAVVideoViewsTest, PanelFontsAndFramesFollowTheWidthOnATablet)
{
    ASSERT_FALSE(isPhone());
    struct Case {
        double width;
        double headlineSize;
        double routeSize;
        double gap;
        double factor; // landscape
    };
    for (const Case& c : std::vector<Case> { { 767, 17, 12, 0, 0.5 }, { 768, 24, 17, 15, 0.8 } }) {
        auto fresh = std::make_shared<GVAVVideoView>();
        fresh->setFrame(pf::Rect(0, 0, c.width, 500));
        fresh->setExternalDisplay(true);
        fresh->updateWavryNoContentView();
        // The small or large form is already settled by the update, before any layout, so the
        // frame has to be set before the update.
        EXPECT_EQ(fresh->smallWavryBackground(), c.width < 768);
        fresh->layout(false);
        EXPECT_EQ(fresh->wavryLabel()->font().pointSize(), c.headlineSize) << c.width;
        EXPECT_EQ(fresh->wavryRouteLabel()->font().pointSize(), c.routeSize) << c.width;
        EXPECT_EQ(fresh->wavryBackground()->frame(), fresh->bounds());
        double imageHeight = fresh->wavryTVImage()->image()->size().height / (c.width < 768 ? 2 : 1);
        pf::Rect image = fresh->wavryTVImage()->frame();
        // The top 44 points are left out, and the picture is centred at half of the remaining
        // height times the factor. For a height of 500 that leaves 456, so the centre is 0.5 * 456
        // * 0.5 + 44 = 158 at width 767 and 0.8 * 456 * 0.5 + 44 = 226.4 at width 768.
        EXPECT_DOUBLE_EQ(image.origin.y, c.factor * (500 - 44) * 0.5 + 44 - imageHeight * 0.5) << c.width;
        EXPECT_EQ(image.size.width, c.width);
        EXPECT_EQ(image.size.height, imageHeight);
        pf::Rect headline = fresh->wavryLabel()->frame();
        EXPECT_DOUBLE_EQ(headline.origin.y, image.maxY() + c.gap) << c.width;
        EXPECT_DOUBLE_EQ(headline.size.height, fresh->wavryLabel()->font().lineHeight());
        pf::Rect route = fresh->wavryRouteLabel()->frame();
        EXPECT_DOUBLE_EQ(route.origin.y, headline.maxY() + c.gap) << c.width;
        EXPECT_GT(route.size.height, 0);
    }
}

// A width of 400 is small, so the picture is still halved, but portrait takes 0.8 where landscape
// would take 0.5. The centre is 0.8 * 256 * 0.5 + 44 = 146.4.
TEST_F(GVAVVideoViewsTest, PortraitUsesFactorPointEightEvenWhenSmall)
{
    view->setFrame(pf::Rect(0, 0, 400, 300));
    view->setExternalDisplay(true);
    view->updateWavryNoContentView();
    view->layout(true);
    double imageHeight = view->wavryTVImage()->image()->size().height / 2;
    EXPECT_DOUBLE_EQ(view->wavryTVImage()->frame().origin.y, 0.8 * (300 - 44) * 0.5 + 44 - imageHeight * 0.5);
}

TEST_F(GVAVVideoViewsTest, ACustomPictureReplacesTheDefaultOne)
{
    auto custom = pf::Image::named("TVBadge.png");
    ASSERT_TRUE(custom);
    // The picture is set before the panel exists, so this covers building with it, not changing it
    // on a shown panel.
    view->setCustomWavryTVImage(custom);
    view->setWavryActive(true);
    EXPECT_EQ(view->wavryTVImage()->image(), custom);
}

TEST_F(GVAVVideoViewsTest, TheLayerViewJoinsWhenItsLayerIsReadyAndTheDelegateHearsEachChange)
{
    auto first = GVAVPlayerLayerView::playerLayerViewWithPlayer(nullptr);
    view->setVideoLayerView(first);
    EXPECT_FALSE(first->superview()) << "not a subview until its layer is ready";
    // The readiness comes from another thread; the view and the delegate hear it on the main thread.
    std::thread([&] { first->videoLayer()->setReadyForDisplay(true); }).join();
    // The change is passed on through the main queue, so nothing has reached the view or the
    // delegate until that queue has run.
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(first->superview().get(), view.get());
    EXPECT_EQ(delegate->readyCalls, 1);
    first->videoLayer()->setReadyForDisplay(false);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(delegate->readyCalls, 2) << "the delegate hears NO as well";

    auto second = GVAVPlayerLayerView::playerLayerViewWithPlayer(nullptr);
    view->setVideoLayerView(second);
    EXPECT_FALSE(first->superview()) << "the old layer view leaves";
    // The test still holds the old layer view, so its layer can go on changing; the count staying
    // at 2 shows that the swap ended the observation.
    first->videoLayer()->setReadyForDisplay(true);
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(delegate->readyCalls, 2) << "the old layer is no longer observed";
    EXPECT_EQ(view->videoLayer(), second->videoLayer());
    second->videoLayer()->setReadyForDisplay(true);
    pf::testing::runMainUntilIdle();
    // The new layer view joins when its layer is ready, and its frame is given by the layout that
    // follows.
    view->layoutIfNeeded();
    EXPECT_EQ(second->frame(), view->bounds());
}

TEST_F(GVAVVideoViewsTest, OnlyAMoveIntoAWindowReachesTheDelegate)
{
    auto window = pf::Window::create(pf::Rect(0, 0, 1024, 768));
    auto holder = pf::View::create();
    holder->addSubview(view);
    EXPECT_TRUE(delegate->windows.empty()) << "a superview outside any window";
    // Moves the view straight from the holder into the window, without a removal in between, and
    // expects one report.
    window->addSubview(view);
    ASSERT_EQ(delegate->windows.size(), 1u);
    EXPECT_EQ(delegate->windows[0], window);
    view->removeFromSuperview();
    // Leaving the window is not reported, so the count stays at 1.
    EXPECT_EQ(delegate->windows.size(), 1u);

    // A container joining a window carries the view with it.
    holder->addSubview(view);
    window->addSubview(holder);
    ASSERT_EQ(delegate->windows.size(), 2u);
    EXPECT_EQ(delegate->windows[1], window);
}

TEST_F(GVAVVideoViewsTest, TheLayerViewReadsAndWritesItsLayersPlayer)
{
    auto player = pf::MediaPlayer::create();
    auto layerView = GVAVPlayerLayerView::playerLayerViewWithPlayer(player);
    // The player layer is the view's own backing layer, not a sublayer, so the view's player and
    // the layer's player are one value.
    EXPECT_EQ(layerView->videoLayer().get(), &layerView->layer());
    EXPECT_EQ(layerView->player(), player);
    layerView->setPlayer(nullptr);
    EXPECT_FALSE(layerView->videoLayer()->player());
}

TEST_F(GVAVVideoViewsTest, TheExternalViewHostsOneLayerFramedToItsBounds)
{
    auto external = std::make_shared<GVAVExternalVideoView>(pf::Rect(0, 0, 640, 360));
    auto first = pf::PlayerLayer::create();
    external->setVideoLayer(first);
    EXPECT_EQ(first->superlayer().get(), &external->layer());
    external->layoutIfNeeded();
    EXPECT_EQ(first->frame(), external->bounds());
    auto second = pf::PlayerLayer::create();
    // Setting a new layer must take the old one out first, and null takes the current one out with
    // no successor; otherwise two layers would draw in the same view.
    external->setVideoLayer(second);
    EXPECT_FALSE(first->superlayer());
    EXPECT_EQ(second->superlayer().get(), &external->layer());
    external->setVideoLayer(nullptr);
    EXPECT_FALSE(second->superlayer());
}

TEST_F(GVAVVideoViewsTest, TheFirstFramingOfTheExternalLayerDoesNotAnimate)
{
    auto window = pf::Window::create(pf::Rect(0, 0, 640, 360));
    auto external = std::make_shared<GVAVExternalVideoView>(pf::Rect(0, 0, 640, 360));
    window->addSubview(external);
    auto layer = pf::PlayerLayer::create();
    external->setVideoLayer(layer);
    external->layoutIfNeeded();
    pf::testing::runMainUntilIdle();
    EXPECT_EQ(layer->frame(), external->bounds());
    // A frame change reaches a layer as a change of bounds and of position, so both keys are
    // checked for an animation.
    for (const char* key : { "bounds", "position" })
        EXPECT_FALSE(layer->animationForKey(key)) << key << " animates on the first framing";

    external->setFrame(pf::Rect(0, 0, 320, 180));
    external->layoutIfNeeded();
    EXPECT_TRUE(layer->animationForKey("bounds")) << "a later framing keeps the layer's implicit action";
    pf::testing::runMainUntilIdle();
}

} // namespace
