/*
 * Tests an inline video view that keeps two round buttons, picture in picture and full screen, in
 * its lower right corner. Each button sits in the content view of its own frosted backdrop, and
 * the view lays out the backdrops, not the buttons. The fixture runs on a virtual clock with a
 * fixed image manifest, and restores the process-wide state afterwards. The tests then go from the
 * button images, through the backdrops that hold them, to the layout and the source of the images.
 */
#include "framework/AV/Views/GVVideoPlaybackInlineView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/ui/Transaction.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

class GVVideoPlaybackInlineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time is made virtual before the view exists, so nothing the view starts can run on the
        // real clock.
        pf::Clock::setVirtual();
        pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
        // Images cached by name under an earlier manifest must not be found again.
        pf::Image::clearNamedCache();
        view = std::make_shared<GVVideoPlaybackInlineView>();
    }
    void TearDown() override
    {
        // The view goes first, so that work left on the main queue by its release still runs under
        // the virtual clock. The clock, manifest, cache and bundle are shared by the process and
        // are put back for later tests.
        view = nullptr;
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        pf::Clock::setReal();
        pf::ImageManifest::setPath(pf::String());
        pf::Image::clearNamedCache();
        pf::Bundle::setMainBundle(nullptr);
    }
    // The premultiplied colour at the centre of an image.
    static uint32_t centre(const std::shared_ptr<pf::Image>& image)
    {
        // One pixel is enough for these tests because a flat copy has a single colour, provided
        // the glyph covers its centre.
        const auto& bitmap = *image->bitmap();
        return bitmap.pixel(bitmap.width() / 2, bitmap.height() / 2);
    }

    std::shared_ptr<GVVideoPlaybackInlineView> view;
};

TEST_F(GVVideoPlaybackInlineViewTest, ButtonsShowFlatCopiesOfTheirGlyphs)
{
    struct Case {
        const char* name;
        std::shared_ptr<GVKnockoutButton> button;
        const char* imageName;
    } cases[] = {
        { "picture in picture", view->pipButton(), "VideoPlayer_PictureInPicture" },
        { "full screen", view->fullScreenButton(), "VideoPlayer_EnterFullscreen" },
    };
    for (const Case& c : cases) {
        auto glyph = view->_imageNamed(c.imageName);
        ASSERT_TRUE(glyph) << c.name;
        const auto& button = c.button;
        EXPECT_EQ(button->charge(), 0) << c.name;
        EXPECT_EQ(pf::BackdropView::backdropOverlayBlendMode(*button), pf::BlendMode::Normal) << c.name;
        auto normal = button->imageForState(pf::ControlStateNormal);
        auto highlighted = button->imageForState(pf::ControlStateHighlighted);
        ASSERT_TRUE(normal && highlighted) << c.name;
        EXPECT_EQ(normal->size(), glyph->size()) << c.name;
        EXPECT_EQ(normal->scale(), glyph->scale()) << c.name;
        // The value carries alpha in its top byte, so this is opaque black.
        EXPECT_EQ(centre(normal), 0xFF000000u) << c.name << ": flat black";
        EXPECT_EQ(centre(highlighted), 0xFFFFFFFFu) << c.name << ": flat white";
        EXPECT_NE(centre(glyph), centre(normal)) << c.name << ": the glyph itself is coloured";
        // The selected state shows the very same image object as the normal one, not a second
        // copy.
        EXPECT_EQ(button->imageForState(pf::ControlStateSelected), normal) << c.name;
        EXPECT_EQ(button->frame().size, glyph->size()) << c.name << ": sized to fit";
    }
    // Asking again returns the button that was taken when the table was built.
    EXPECT_EQ(view->pipButton(), cases[0].button) << "made once";
}

TEST_F(GVVideoPlaybackInlineViewTest, BackdropsAreRoundFrostedHoldersOfTheButtons)
{
    struct Case {
        const char* name;
        std::shared_ptr<pf::BackdropView> backdrop;
        std::shared_ptr<GVKnockoutButton> button;
    } cases[] = {
        { "picture in picture", view->pipBackdrop(), view->pipButton() },
        { "full screen", view->fullScreenBackdrop(), view->fullScreenButton() },
    };
    for (const Case& c : cases) {
        const auto& backdrop = c.backdrop;
        EXPECT_EQ(backdrop->style(), 2020) << c.name;
        EXPECT_EQ(backdrop->inputSettings().renderingHint(), 1) << c.name;
        EXPECT_EQ(backdrop->frame(), Rect(0, 0, 40, 40)) << c.name;
        // Half of the 40 point side makes the square a circle, and the clipping checked next cuts
        // the frosting to it.
        EXPECT_EQ(backdrop->layer().cornerRadius(), 20) << c.name;
        EXPECT_TRUE(backdrop->clipsToBounds()) << c.name;
        EXPECT_TRUE(backdrop->isUserInteractionEnabled()) << c.name;
        EXPECT_EQ(c.button->superview(), backdrop->contentView()) << c.name;
        pf::Size size = c.button->frame().size;
        // The button is centred in the 40 point backdrop. An 18 by 18 glyph, for instance, lies at
        // (40 - 18) / 2 = 11 in both directions.
        EXPECT_EQ(c.button->frame().origin, (pf::Point { (40 - size.width) / 2, (40 - size.height) / 2 })) << c.name;
        EXPECT_DOUBLE_EQ(c.button->alpha(), 0.4) << c.name << ": set on entering the content view";
    }
}

TEST_F(GVVideoPlaybackInlineViewTest, BackdropsStayFortyPointsWhateverTheButtonSize)
{
    auto large = GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType::Custom);
    large->setFrame(Rect(0, 0, 60, 50));
    // The button is set before the backdrop is first asked for, so the backdrop is built around
    // it.
    view->setPipButton(large);
    EXPECT_EQ(view->pipButton(), large);
    EXPECT_EQ(view->pipBackdrop()->frame().size, (pf::Size { 40, 40 }));
    // A button larger than its holder stays centred and gets a negative origin: (40 - 60) / 2 =
    // -10 and (40 - 50) / 2 = -5.
    EXPECT_EQ(large->frame(), Rect(-10, -5, 60, 50));

    auto replacement = std::make_shared<pf::BackdropView>(Rect(0, 0, 40, 40), 2020);
    view->setFullScreenBackdrop(replacement);
    EXPECT_EQ(view->fullScreenBackdrop(), replacement) << "a set part is kept";
}

TEST_F(GVVideoPlaybackInlineViewTest, LaysBothBackdropsInTheLowerRightCornerOnEveryPass)
{
    struct Case {
        Rect frame;
        pf::Point fullScreen;
        pf::Point pip;
    } cases[] = {
        { Rect(0, 0, 320, 180), { 250, 120 }, { 195, 120 } },
        { Rect(0, 0, 768, 432), { 698, 372 }, { 643, 372 } },
        { Rect(10, 20, 100, 50), { 30, -10 }, { -25, -10 } },
    };
    // The full screen backdrop keeps 30 points from the right and 20 from the bottom: 320 - 30 -
    // 40 = 250 and 180 - 20 - 40 = 120. The other lies 40 + 15 points further left, at 195.
    // Nothing is clamped, so a 100 by 50 view gives negative origins, and the view's own origin
    // plays no part.
    for (const Case& c : cases) {
        view->setFrame(c.frame);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        EXPECT_EQ(view->fullScreenBackdrop()->frame(), Rect(c.fullScreen, { 40, 40 })) << c.frame.size.width;
        EXPECT_EQ(view->pipBackdrop()->frame(), Rect(c.pip, { 40, 40 })) << c.frame.size.width;
        // Repeated passes must not add the backdrops again.
        ASSERT_EQ(view->subviews().size(), 2u);
        EXPECT_EQ(view->fullScreenBackdrop()->superview(), view);
        EXPECT_EQ(view->pipBackdrop()->superview(), view);
    }

    // A part removed by someone else comes back with the next pass.
    view->pipBackdrop()->removeFromSuperview();
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->pipBackdrop()->superview(), view);
}

TEST_F(GVVideoPlaybackInlineViewTest, ImagesComeFromTheClassBundleNotTheMainBundle)
{
    // A main bundle with a differently sized image of the same name.
    testsupport::TemporaryFolder folder;
    ASSERT_TRUE(pf::ImageContext::begin({ 7, 5 }, false, 1));
    auto other = pf::ImageContext::image();
    pf::ImageContext::end();
    folder.write("VideoPlayer_EnterFullscreen.png", std::string(other->pngData().view()));
    pf::Bundle::setMainBundle(pf::Bundle::create(pf::String::fromUTF8(folder.path()), {}));
    // The full screen image may already be cached by name, which would hide the one just written
    // to the folder.
    pf::Image::clearNamedCache();
    // Proves that the decoy is really found through the main bundle; without that the size check
    // below would show nothing.
    ASSERT_EQ(pf::Image::named("VideoPlayer_EnterFullscreen")->size(), (pf::Size { 7, 5 }));

    auto image = view->_imageNamed("VideoPlayer_EnterFullscreen");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (pf::Size { 18, 18 }));
    // An unknown name gives null, not a placeholder.
    EXPECT_FALSE(view->_imageNamed("VideoPlayer_NoSuchGlyph"));
}

} // namespace
