/*
 * Checks buttons, the control state under them and backdrop views through lookups, geometry and
 * rendered pixels. A button keeps images, titles and colours per state. A lookup takes the entry
 * for the exact combination of flags or else the normal one, and the current values, the fitting
 * size, the title label and the drawing all follow from that. Pixel tests pass the view to the
 * fixture's render, which refreshes the layer before turning it into an image.
 */
#include "platform/ui/Button.h"

#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/BackdropView.h"
#include "platform/ui/Compositor.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using pf::Button;
using pf::Color;
using pf::Rect;

using voxlet::testing::swatch;

class ButtonTest : public ::testing::Test {
protected:
    // Displays first, so that changes made since the last call reach the layer before it is
    // copied. At scale 1 a pixel coordinate equals a point in the view, given that the rendered
    // views have frames starting at the origin. Pixels read as alpha, red, green, blue from the
    // top byte down.
    static std::shared_ptr<const pf::BitmapImage> render(pf::View& view)
    {
        view.displayIfNeeded();
        return pf::renderLayerToImage(view.layer(), view.frame(), 1);
    }
    // A fixture member, so it is in place before the test body starts and stays until the body has
    // finished.
    ScopedMainScreen screen;
};

TEST_F(ButtonTest, ControlStateCarriesItsFlags)
{
    pf::Control control;
    EXPECT_EQ(control.state(), pf::ControlStateNormal);
    control.setHighlighted(true);
    control.setSelected(true);
    control.setEnabled(false);
    EXPECT_EQ(control.state(), pf::ControlStateHighlighted | pf::ControlStateSelected | pf::ControlStateDisabled);
    // Clearing one flag must leave the others alone: selected and disabled remain set.
    control.setHighlighted(false);
    EXPECT_EQ(control.state(), pf::ControlStateSelected | pf::ControlStateDisabled);
}

TEST_F(ButtonTest, LooksUpTheExactStateElseNormal)
{
    // The two swatches differ as objects, and the checks below compare pointers, so a lookup has
    // to hand back the very image that was set.
    auto normalImage = swatch(Color::red(), { 4, 4 });
    auto highlightedImage = swatch(Color::blue(), { 4, 4 });
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setImage(normalImage, pf::ControlStateNormal);
    button->setImage(highlightedImage, pf::ControlStateHighlighted);
    button->setTitle("Play", pf::ControlStateNormal);
    button->setTitle("Pause", pf::ControlStateSelected);

    // Image and title fall back separately: highlighted has its own image but takes the normal
    // title, and selected the other way round. The row with 0x10000 shows that the whole state
    // value is matched. The extra bit is not masked off, so the highlighted entry does not apply
    // and the normal image comes back.
    struct Case {
        const char* name;
        uint64_t state;
        std::shared_ptr<pf::Image> image;
        const char* title;
    } cases[] = {
        { "normal", pf::ControlStateNormal, normalImage, "Play" },
        { "highlighted", pf::ControlStateHighlighted, highlightedImage, "Play" },
        { "selected", pf::ControlStateSelected, normalImage, "Pause" },
        // No entry of its own: the normal one, not the highlighted or the selected one.
        { "highlighted and selected", pf::ControlStateHighlighted | pf::ControlStateSelected, normalImage, "Play" },
        { "disabled", pf::ControlStateDisabled, normalImage, "Play" },
        { "application bits", 0x10000 | pf::ControlStateHighlighted, normalImage, "Play" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button->imageForState(c.state), c.image) << c.name;
        EXPECT_EQ(button->titleForState(c.state).utf8(), c.title) << c.name;
    }

    button->setHighlighted(true);
    EXPECT_EQ(button->currentImage(), highlightedImage);
    // Adding a second flag moves the button off the highlighted entry. The combination was never
    // set, so the image returns to the normal one, and the title is Play although selected alone
    // would give Pause.
    button->setSelected(true);
    EXPECT_EQ(button->currentImage(), normalImage) << "highlighted and selected has no image of its own";
    EXPECT_EQ(button->currentTitle().utf8(), "Play");

    // Setting null removes the entry and does not store an empty image, so the state falls back
    // again. Once the normal entry is gone too, nothing is left to fall back on and the lookup is
    // empty.
    button->setImage(nullptr, pf::ControlStateHighlighted);
    EXPECT_EQ(button->imageForState(pf::ControlStateHighlighted), normalImage) << "a cleared state falls back";
    button->setImage(nullptr, pf::ControlStateNormal);
    EXPECT_FALSE(button->imageForState(pf::ControlStateNormal));
}

TEST_F(ButtonTest, SizesToItsCurrentImageAndTitle)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    // With no content the answer is zero whatever size is offered.
    EXPECT_EQ(button->sizeThatFits({ 100, 100 }), (pf::Size { 0, 0 }));
    button->setImage(swatch(Color::red(), { 22, 18 }), pf::ControlStateNormal);
    button->setImage(swatch(Color::red(), { 30, 10 }), pf::ControlStateHighlighted);
    button->sizeToFit();
    EXPECT_EQ(button->frame().size, (pf::Size { 22, 18 }));
    button->setHighlighted(true);
    // Only the image of the current state counts, not the largest one set: 22 by 18 while normal,
    // 30 by 10 once highlighted.
    EXPECT_EQ(button->sizeThatFits({}), (pf::Size { 30, 10 }));

    button->setTitle("Done", pf::ControlStateNormal);
    pf::Size text = pf::TextDrawing::sizeWithFont("Done", button->titleFont());
    // Guards the sums below, which would prove nothing about the title if its text measured zero
    // wide.
    ASSERT_GT(text.width, 0);
    pf::Size both = button->sizeThatFits({});
    // Still highlighted, so the image is 30 by 10. It sits beside the title: widths add up, the
    // height is the larger of the two, and both round up. A text 33.4 wide would give 64.
    EXPECT_EQ(both.width, std::ceil(30 + text.width));
    EXPECT_EQ(both.height, std::ceil(std::fmax(10, text.height)));
}

TEST_F(ButtonTest, ConstraintsSeeTheSizeOfTheCurrentImageAndTitle)
{
    auto container = pf::View::create(Rect(0, 0, 200, 100));
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    // Otherwise the button's own frame would be turned into constraints that compete with the ones
    // added here.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(button);
    // Only the left and top edges are tied, so the width and height must come from the button's
    // intrinsic size.
    container->addConstraints({ button->leftAnchor().constraintEqualToAnchor(container->leftAnchor(), 10),
        button->topAnchor().constraintEqualToAnchor(container->topAnchor(), 10) });
    button->setImage(swatch(Color::red(), { 22, 18 }), pf::ControlStateNormal);
    container->layoutIfNeeded();
    EXPECT_EQ(button->frame(), Rect(10, 10, 22, 18));
    // A new image of the shown state resizes it at the next pass.
    button->setImage(swatch(Color::red(), { 40, 12 }), pf::ControlStateNormal);
    // Nothing here asks for layout explicitly. The new image has to invalidate the intrinsic size
    // by itself, or the frame would stay 22 by 18.
    container->layoutIfNeeded();
    EXPECT_EQ(button->frame(), Rect(10, 10, 40, 12));
    EXPECT_EQ(button->intrinsicContentSize(), button->sizeThatFits({}));
}

TEST_F(ButtonTest, DrawsTheImageOfItsStateCentred)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setFrame(Rect(0, 0, 20, 20));
    button->setImage(swatch(Color::red(), { 10, 10 }), pf::ControlStateNormal);
    button->setImage(swatch(Color::blue(), { 10, 10 }), pf::ControlStateHighlighted);
    // A 10 by 10 image centred in 20 by 20 covers 5 to 15 on both axes, so (10, 10) hits it and
    // (2, 2) stays transparent.
    auto drawn = render(*button);
    EXPECT_EQ(drawn->pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(drawn->pixel(2, 2), 0u) << "outside the centred image";
    button->setHighlighted(true);
    // Has to be checked before the next render, which displays the view and so uses up the
    // request.
    EXPECT_TRUE(button->needsDisplay()) << "a state change redraws";
    EXPECT_EQ(render(*button)->pixel(10, 10), 0xFF0000FFu);
}

TEST_F(ButtonTest, BackgroundsAndTitleColoursFollowTheStateLikeTheRest)
{
    auto normalBackground = swatch(Color::red(), { 4, 4 });
    auto selectedBackground = swatch(Color::blue(), { 4, 4 });
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setBackgroundImage(normalBackground, pf::ControlStateNormal);
    button->setBackgroundImage(selectedBackground, pf::ControlStateSelected);
    button->setTitleColor(Color::black(), pf::ControlStateNormal);
    button->setTitleColor(Color::green(), pf::ControlStateHighlighted);
    button->setTitleShadowColor(Color::white(), pf::ControlStateDisabled);
    // Each attribute has its own entries and its own fallback, so selected pairs its own
    // background with the normal title colour. The shadow colour was set for disabled alone. With
    // no normal entry behind it, the other states report no colour at all.
    struct Case {
        const char* name;
        uint64_t state;
        std::shared_ptr<pf::Image> background;
        std::optional<Color> titleColor;
        std::optional<Color> shadowColor;
    } cases[] = {
        { "normal", pf::ControlStateNormal, normalBackground, Color::black(), std::nullopt },
        { "selected", pf::ControlStateSelected, selectedBackground, Color::black(), std::nullopt },
        { "highlighted", pf::ControlStateHighlighted, normalBackground, Color::green(), std::nullopt },
        { "disabled", pf::ControlStateDisabled, normalBackground, Color::black(), Color::white() },
        { "selected and highlighted", pf::ControlStateSelected | pf::ControlStateHighlighted, normalBackground,
            Color::black(), std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button->backgroundImageForState(c.state), c.background) << c.name;
        EXPECT_EQ(button->titleColorForState(c.state), c.titleColor) << c.name;
        EXPECT_EQ(button->titleShadowColorForState(c.state), c.shadowColor) << c.name;
    }
    // The button is in the normal state, and the green kept for highlighted does not step in for
    // the missing colour.
    button->setTitleColor(std::nullopt, pf::ControlStateNormal);
    EXPECT_EQ(button->currentTitleColor(), Color::white()) << "no colour set means white";
}

TEST_F(ButtonTest, TheTitleLabelShowsTheCurrentTitleInItsColour)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setFrame(Rect(0, 0, 120, 40));
    button->setTitle("Play", pf::ControlStateNormal);
    button->setTitle("Pause", pf::ControlStateSelected);
    button->setTitleColor(Color::red(), pf::ControlStateSelected);
    button->layoutIfNeeded();
    auto label = button->titleLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), button);
    EXPECT_EQ(label->text().utf8(), "Play");
    EXPECT_EQ(label->font().pointSize(), 15);
    // Text and colour change on the label as soon as the state does, without a layout pass. The
    // frame is compared only after layoutIfNeeded, since the new title has a different size.
    button->setSelected(true);
    EXPECT_EQ(label->text().utf8(), "Pause");
    EXPECT_EQ(label->textColor(), Color::red());
    button->layoutIfNeeded();
    pf::Size text = pf::TextDrawing::sizeWithFont("Pause", label->font());
    // Centred on both axes: a text of 40 by 18 would land at (40, 11).
    EXPECT_EQ(label->frame(), Rect((120 - text.width) / 2, (40 - text.height) / 2, text.width, text.height));
}

TEST_F(ButtonTest, ContentTitleAndImageInsetsPlaceTheParts)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    Rect bounds(0, 0, 100, 50);
    button->setFrame(bounds);
    button->setImage(swatch(Color::red(), { 20, 10 }), pf::ControlStateNormal);
    EXPECT_EQ(button->backgroundRectForBounds(bounds), bounds);
    EXPECT_EQ(button->contentRectForBounds(bounds), bounds);
    // Centred in the content: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    EXPECT_EQ(button->imageRectForContentRect(bounds), Rect(40, 20, 20, 10));
    EXPECT_EQ(button->titleRectForContentRect(bounds), Rect()) << "no title";

    // Insets are given as top, left, bottom, right: 10 off the top and 20 off the left leave 80 by
    // 40 starting at (20, 10).
    button->setContentEdgeInsets({ 10, 20, 0, 0 });
    Rect content = button->contentRectForBounds(bounds);
    EXPECT_EQ(content, Rect(20, 10, 80, 40));
    button->setImageEdgeInsets({ 0, 1, 0, 0 });
    // The image is centred first and inset afterwards. Centring gives x = 20 + (80 - 20) / 2 = 50
    // and y = 10 + (40 - 10) / 2 = 25. The left inset of 1 then moves the edge to 51 and narrows
    // the image to 19.
    EXPECT_EQ(button->imageRectForContentRect(content), Rect(51, 25, 19, 10));
    // Image plus content insets: 20 + 20 wide and 10 + 10 high. The image inset of 1 does not
    // change the fitting size.
    EXPECT_EQ(button->sizeThatFits({}), (pf::Size { 40, 20 })) << "the content insets count";

    button->setTitle("Go", pf::ControlStateNormal);
    pf::Size text = pf::TextDrawing::sizeWithFont("Go", button->titleFont());
    Rect title = button->titleRectForContentRect(content);
    Rect image = button->imageRectForContentRect(content);
    // Taking off 1 undoes the image inset and adding 20 crosses the full image width, so the title
    // starts where the image would end without its inset. With a text 20 wide, the image slot
    // starts at 20 + (80 - 20 - 20) / 2 = 40 and the title at 60.
    EXPECT_DOUBLE_EQ(title.minX(), image.minX() - 1 + 20) << "the title follows the image";
    EXPECT_DOUBLE_EQ(title.width(), text.width);
    EXPECT_DOUBLE_EQ(image.minX() - 1, 20 + (80 - 20 - text.width) / 2) << "image and title centred together";
}

TEST_F(ButtonTest, HighlightingDarkensAnImageWithoutAHighlightedImageOfItsOwn)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setFrame(Rect(0, 0, 20, 20));
    button->setImage(swatch(Color::white(), { 10, 10 }), pf::ControlStateNormal);
    button->setHighlighted(true);
    uint32_t darkened = render(*button)->pixel(10, 10);
    EXPECT_EQ(darkened >> 24, 0xFFu);
    // White darkened to 0.67 gives about 171 in the blue byte, with 2 allowed for rounding. The
    // alpha stays full: the image gets darker, not more transparent.
    EXPECT_NEAR(double(darkened & 0xFF), 255 * 0.67, 2);
    EXPECT_EQ(render(*button)->pixel(2, 2), 0u) << "only the image darkens";
    button->setAdjustsImageWhenHighlighted(false);
    // The button is still highlighted, so the plain white comes from the switch alone. The setter
    // has to request a redraw, because render only displays when needed.
    EXPECT_EQ(render(*button)->pixel(10, 10), 0xFFFFFFFFu);

    // The glow of showsTouchWhenHighlighted: white at the centre, fading out by 20 points.
    auto glowing = Button::buttonWithType(pf::ButtonType::Custom);
    // The centre is at (30, 30). The later probe at (30, 52) lies 22 points below it, just beyond
    // the reach of the glow, and must be fully transparent.
    glowing->setFrame(Rect(0, 0, 60, 60));
    glowing->setShowsTouchWhenHighlighted(true);
    EXPECT_EQ(render(*glowing)->pixel(30, 30), 0u) << "not while unhighlighted";
    glowing->setHighlighted(true);
    EXPECT_GT(render(*glowing)->pixel(30, 30) >> 24, 0xD0u);
    EXPECT_EQ(render(*glowing)->pixel(30, 52), 0u);
}

TEST_F(ButtonTest, TheTitleShadowIsReversedWhileHighlighted)
{
    auto button = Button::buttonWithType(pf::ButtonType::Custom);
    button->setTitle("A", pf::ControlStateNormal);
    // The offset is set on the label, not on the button, and highlighting flips that stored value.
    // Leaving the highlight must flip it back exactly once, or the shadow would stay reversed.
    button->titleLabel()->setShadowOffset({ 0, 1 });
    button->setReversesTitleShadowWhenHighlighted(true);
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->shadowOffset(), (pf::Size { 0, -1 }));
    button->setHighlighted(false);
    EXPECT_EQ(button->titleLabel()->shadowOffset(), (pf::Size { 0, 1 }));
}

TEST_F(ButtonTest, BackdropHoldsItsSettingsAndContent)
{
    auto backdrop = std::make_shared<pf::BackdropView>(Rect(0, 0, 40, 30), 2020);
    EXPECT_EQ(backdrop->style(), 2020);
    EXPECT_EQ(backdrop->inputSettings().renderingHint(), 0);
    // The change has to be visible through a second call, so inputSettings must give access to the
    // stored settings and not to a copy.
    backdrop->inputSettings().setRenderingHint(1);
    EXPECT_EQ(backdrop->inputSettings().renderingHint(), 1);
    // Kept as a reference so that the address can be compared below: repeated calls must return
    // the same member and not build another view.
    auto& content = backdrop->contentView();
    EXPECT_EQ(content->superview(), backdrop);
    EXPECT_EQ(content->frame(), Rect(0, 0, 40, 30));
    EXPECT_EQ(&backdrop->contentView(), &content) << "one content view";
    // The content view takes the new size at once, with no layout pass in between.
    backdrop->setFrame(Rect(0, 0, 60, 50));
    EXPECT_EQ(content->frame(), Rect(0, 0, 60, 50)) << "the content view follows the backdrop";

    // The frost shows over what lies behind it.
    auto behind = pf::View::create(Rect(0, 0, 60, 50));
    behind->setBackgroundColor(Color::black());
    behind->addSubview(backdrop);
    // Samples the middle of the 60 by 50 view. Black behind adds no light, so the grey is the
    // frost's alone: 0.92 * 0.78 = 0.7176, about 183 of 255, within 2 steps. The full alpha comes
    // from the opaque view underneath.
    uint32_t pixel = render(*behind)->pixel(30, 25);
    uint32_t grey = pixel & 0xFF;
    double frost = 0.92 * 0.78;
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(grey / 255.0, frost, 2 / 255.0);
}

TEST_F(ButtonTest, OverlayBlendModeIsRecordedAndComposited)
{
    auto plain = pf::View::create();
    // A view never marked as an overlay reports no mode at all, which differs from one marked with
    // Normal.
    EXPECT_FALSE(pf::BackdropView::backdropOverlayBlendMode(*plain));

    struct Case {
        pf::BlendMode mode;
        const char* filter;
    } cases[] = {
        { pf::BlendMode::Normal, "" },
        { pf::BlendMode::Screen, "screenBlendMode" },
        { pf::BlendMode::Multiply, "multiplyBlendMode" },
    };
    for (const Case& c : cases) {
        auto view = pf::View::create();
        // A static call on an ordinary view: no BackdropView has to exist. The mode is kept for
        // reading back and also sets the compositing filter on the view's layer, so both are
        // checked.
        pf::BackdropView::setDrawsAsBackdropOverlay(*view, c.mode);
        EXPECT_EQ(pf::BackdropView::backdropOverlayBlendMode(*view), c.mode);
        EXPECT_EQ(view->layer().compositingFilter().utf8(), c.filter);
    }
}

} // namespace
