/*
 * Exercises small helpers for the application, layers, popover controllers and images through the
 * state they leave on those objects. The layer tests run on a virtual clock, so time moves only
 * when a test advances it and layer times can be compared with computed values. The status bar and
 * image tests write process-wide state, the shared application's frame and the image manifest
 * path, and put back an empty value on their last line.
 */
#include "framework/Utilities/Application+GVAdditions.h"
#include "framework/Utilities/Image+Base64.h"
#include "framework/Utilities/Layer+GVAdditions.h"
#include "framework/Utilities/PopoverController+SPI_UIPopoverController.h"
#include "platform/dispatch/Clock.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageManifest.h"

#include <gtest/gtest.h>

using pf::Rect;

namespace {

TEST(ApplicationGVAdditions, StatusBarHeightInEitherOrientation)
{
    // The expected height is the shorter side of the frame, so a bar lying along a rotated screen
    // (20 by 480) still gives 20. An empty frame gives the fallback of 20, not 0.
    struct Case {
        Rect frame;
        double height;
    } cases[] = {
        { Rect(), 20 },
        { Rect(0, 0, 320, 20), 20 },
        { Rect(0, 0, 20, 480), 20 },
        { Rect(0, 0, 1024, 40), 40 },
        { Rect(0, 0, 30, 30), 30 },
    };
    auto application = pf::Application::sharedApplication();
    for (const auto& c : cases) {
        application->setStatusBarFrame(c.frame);
        EXPECT_EQ(Application_GVAdditions::statusBarHeight(*application), c.height);
    }
    application->setStatusBarFrame(Rect());
}

class LayerGVAdditions : public ::testing::Test {
protected:
    // The clock is switched for the whole process, so TearDown has to return it to real time for
    // the tests that follow.
    void SetUp() override { pf::Clock::setVirtual(); }
    void TearDown() override { pf::Clock::setReal(); }
};

TEST_F(LayerGVAdditions, PauseStopsLayerTimeAndResumeGoesOnFromThere)
{
    using namespace Layer_GVAdditions;
    auto layer = pf::Layer::create();
    pf::Clock::advance(3);
    double start = pf::Clock::media();
    EXPECT_FALSE(isPaused(*layer));
    resume(*layer); // not paused: nothing changes
    EXPECT_EQ(layer->beginTime(), 0);
    pause(*layer);
    EXPECT_TRUE(isPaused(*layer));
    EXPECT_DOUBLE_EQ(layer->timeOffset(), start);
    pf::Clock::advance(2);
    pause(*layer); // already paused: nothing changes
    EXPECT_DOUBLE_EQ(layer->timeOffset(), start);
    // The clock now reads start + 2, but the layer still reports start.
    EXPECT_DOUBLE_EQ(layer->localTime(pf::Clock::media()), start) << "time stands still while paused";
    resume(*layer);
    EXPECT_FALSE(isPaused(*layer));
    EXPECT_DOUBLE_EQ(layer->localTime(pf::Clock::media()), start) << "and runs on from where it stopped";
    pf::Clock::advance(1);
    // The two paused seconds stay lost to the layer: the clock reads start + 3 here while local
    // time is start + 1.
    EXPECT_DOUBLE_EQ(layer->localTime(pf::Clock::media()), start + 1);
}

TEST_F(LayerGVAdditions, AnimationForKeyPathTakesTheFirstPropertyAnimationInKeyOrder)
{
    using namespace Layer_GVAdditions;
    auto layer = pf::Layer::create();
    auto plain = pf::Animation::create();
    auto first = pf::BasicAnimation::create("opacity");
    auto second = pf::PropertyAnimation::create("opacity");
    auto other = pf::BasicAnimation::create("position");
    // This animation has no key path and holds the first key, so the lookup has to pass over it to
    // reach the others.
    layer->addAnimation(plain, "plain");
    layer->addAnimation(other, "move");
    layer->addAnimation(first, "fade");
    layer->addAnimation(second, "fade again");
    EXPECT_EQ(animationForKeyPath(*layer, "opacity"), first);
    EXPECT_EQ(animationForKeyPath(*layer, "position"), other);
    EXPECT_FALSE(animationForKeyPath(*layer, "bounds"));
    // The key order becomes plain, move, fade again, fade, so the second opacity animation is now
    // met first. The count stays at 4 because the key is reused.
    layer->addAnimation(first, "fade"); // replacing moves the key last
    EXPECT_EQ(animationForKeyPath(*layer, "opacity"), second);
    EXPECT_EQ(layer->animationKeys().size(), 4u);
}

TEST_F(LayerGVAdditions, AllSublayersListsDepthFirstWithMasksAfterTheirSubtree)
{
    auto root = pf::Layer::create();
    auto a = pf::Layer::create(), b = pf::Layer::create(), c = pf::Layer::create(), d = pf::Layer::create();
    auto m = pf::Layer::create(), n = pf::Layer::create();
    root->addSublayer(a);
    a->addSublayer(b);
    a->addSublayer(c);
    a->setMask(m);
    m->addSublayer(n);
    root->addSublayer(d);
    auto list = Layer_GVAdditions::allSublayers(*root);
    // The root itself is not listed. The sublayers b and c of a come before its mask m, then the
    // mask's own sublayer n, and only then a's sibling d.
    std::vector<std::shared_ptr<pf::Layer>> expected { a, b, c, m, n, d };
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(Layer_GVAdditions::allSublayers(*b).empty());
}

TEST(PopoverControllerSPI, BackgroundStyles)
{
    auto controller = pf::PopoverController::create();
    PopoverController_SPI_UIPopoverController::spi_setPopoverBackgroundStyleCream(*controller);
    EXPECT_EQ(controller->popoverBackgroundStyle(), 2);
    PopoverController_SPI_UIPopoverController::spi_setPopoverBackgroundStyleClear(*controller);
    EXPECT_EQ(controller->popoverBackgroundStyle(), 1);
}

TEST(ImageBase64, NamedImageAsAPNGDataURI)
{
    pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
    // Clearing the cache after the manifest changes keeps an image cached under an earlier
    // manifest from answering the lookup.
    pf::Image::clearNamedCache();
    pf::String uri = Image_Base64::base64ImageNamed("TVBadge.png");
    const pf::String prefix("data:image/png;base64,");
    ASSERT_TRUE(uri.hasPrefix(prefix)) << uri;
    pf::Data decoded = pf::Data::fromBase64(uri.substring(prefix.length()));
    EXPECT_EQ(decoded, pf::Image::named("TVBadge.png")->pngData());
    EXPECT_TRUE(Image_Base64::base64ImageNamed("no such image").isNull());
    pf::ImageManifest::setPath(pf::String());
}

} // namespace
