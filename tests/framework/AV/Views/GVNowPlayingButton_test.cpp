/*
 * Checks a label that draws a short localised text and the button that sets it beside a chevron
 * image. The label tests create the label alone, force a layout and read font, colour and
 * alignment back from the text frame, the framesetter or the string attributes. The button tests
 * run in a fixture that keeps an image manifest in place, and look at frames, insets and the
 * highlight that the button passes on to both its parts.
 */
#include "framework/AV/Views/GVNowPlayingButton.h"
#include "platform/fs/Bundle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/plist/PropertyList.h"
#include "tests/support/ScopedImageManifest.h"
#include "tests/support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using pf::Rect;

// The font the first run of the label's last layout was set in.
pf::Font laidOutFont(GVNowPlayingContentLabel& label)
{
    // Any pending layout runs first, because the text frame belongs to the last pass.
    label.layoutIfNeeded();
    const auto& frame = label.textFrame();
    // A label that laid out no text yields a font of size 0, so the caller's size check fails
    // instead of an empty list being indexed.
    if (!frame || frame->lines().empty() || frame->lines()[0].glyphRuns().empty())
        return pf::Font::withName("none", 0);
    return frame->lines()[0].glyphRuns()[0].font();
}

std::optional<pf::Color> foreground(GVNowPlayingContentLabel& label)
{
    return pf::TextAttributes::colorFrom(label.stringAttributes()[pf::ForegroundColorAttributeName]);
}

TEST(GVNowPlayingContentLabel, TheTextShrinksOnceToBoldOnePointSmallerWhenItDoesNotFit)
{
    struct Case {
        double width;
        double size;
        bool bold;
    };
    // "Now Playing" at 12 points is about 70 wide; at bold 11 about 72, so it shrinks once and no further.
    const Case cases[] = { { 200, 12, false }, { 60, 11, true }, { 20, 11, true } };
    for (const auto& c : cases) {
        // Only the width varies. At 60 even the bold 11 text does not fit, and 20 shows that a far
        // narrower label gets no smaller font.
        auto label = GVNowPlayingContentLabel::create(Rect(0, 0, c.width, 16));
        EXPECT_EQ(label->fullString(), "Now Playing") << "the key, without a table";
        pf::Font font = laidOutFont(*label);
        EXPECT_EQ(font.pointSize(), c.size) << c.width;
        EXPECT_EQ(font.isBold(), c.bold) << c.width;
    }
}

TEST(GVNowPlayingContentLabel, ALocalisedFontSizeIsTaken)
{
    testsupport::TemporaryFolder folder;
    auto table = pf::PropertyList::dataFromValue(
        pf::Value(
            pf::Dictionary { { "NOW_PLAYING_FONT_SIZE", pf::Value("16") }, { "Now Playing", pf::Value("Läuft") } }),
        pf::PropertyList::Format::XML);
    std::filesystem::create_directories(folder.file("Resources/en.lproj"));
    // The table has to be on disk before the bundle is made, and the bundle installed before the
    // label, which looks up its text and size there.
    folder.write("Resources/en.lproj/Localizable.strings", std::string(table.view()));
    pf::Bundle::setMainBundle(pf::Bundle::create(pf::String(folder.path()), {}));
    auto label = GVNowPlayingContentLabel::create(Rect(0, 0, 200, 30));
    pf::Font font = laidOutFont(*label);
    // The main bundle is shared by the whole process, so it is reset before the checks. The text
    // is read afterwards and must have been kept by the label.
    pf::Bundle::setMainBundle(nullptr);
    EXPECT_EQ(label->fullString(), "Läuft");
    EXPECT_EQ(font.pointSize(), 16);
    EXPECT_FALSE(font.isBold());
}

TEST(GVNowPlayingContentLabel, TheTextIsRightAlignedSoItEndsAtTheChevron)
{
    auto label = GVNowPlayingContentLabel::create(Rect(0, 0, 200, 16));
    EXPECT_EQ(pf::TextAttributes::alignmentFrom(label->stringAttributes()), pf::TextAttributes::Alignment::Right);
    label->layoutIfNeeded();
    ASSERT_TRUE(label->textFrame());
    const auto& line = label->textFrame()->lines().at(0);
    // The line's left origin plus its width is its right end, which must meet the label's edge at
    // 200.
    EXPECT_NEAR(label->textFrame()->lineOrigins()[0].x + line.typographicWidth(), 200, 0.5);
}

TEST(GVNowPlayingContentLabel, TheColourFollowsTheTintAndTheHighlight)
{
    auto label = GVNowPlayingContentLabel::create(Rect(0, 0, 200, 16));
    label->setTintColor(pf::Color::rgb(1, 0, 0));
    label->layoutIfNeeded();
    // The framesetter holds the colour the text was laid out with, so a change that reached only
    // stringAttributes would fail here.
    auto framed = label->framesetter()->attributesAt(0)[pf::ForegroundColorAttributeName];
    EXPECT_EQ(pf::TextAttributes::colorFrom(framed), pf::Color::rgb(1, 0, 0)) << "a tint change lays out again";
    label->setHighlighted(true);
    EXPECT_TRUE(label->isHighlighted());
    EXPECT_EQ(foreground(*label), pf::Color::rgb(1, 0, 0, 0.2));
    // No layoutIfNeeded comes before this read, unlike after the tint change.
    framed = label->framesetter()->attributesAt(0)[pf::ForegroundColorAttributeName];
    EXPECT_EQ(pf::TextAttributes::colorFrom(framed), pf::Color::rgb(1, 0, 0, 0.2)) << "the highlight lays out again";
    label->setHighlighted(false);
    EXPECT_EQ(foreground(*label), pf::Color::rgb(1, 0, 0));
}

class GVNowPlayingButtonTest : public ::testing::Test {
protected:
    ScopedImageManifest images;
};

TEST_F(GVNowPlayingButtonTest, ItIsASystemButtonAtLeastSixtyWideWithATemplateChevron)
{
    auto button = GVNowPlayingButton::create();
    EXPECT_EQ(button->buttonType(), pf::ButtonType::System);
    EXPECT_EQ(button->frame().size.width, GVNowPlayingButton::minimumWidth) << "sized to fit";
    EXPECT_EQ(button->contentViewTopEdgeInset(), 2);
    EXPECT_EQ(button->contentViewBottomEdgeInset(), 4);
    ASSERT_TRUE(button->chevron()->image());
    EXPECT_EQ(button->chevron()->image()->renderingMode(), pf::ImageRenderingMode::AlwaysTemplate);
    EXPECT_FALSE(button->contentView()->isUserInteractionEnabled());
    EXPECT_TRUE(button->contentView()->isExclusiveTouch());
    EXPECT_EQ(button->contentView()->backgroundColor(), pf::Color::clear());
    EXPECT_EQ(button->sizeThatFits({ 0, 0 }).width, 60);
}

TEST_F(GVNowPlayingButtonTest, TheChevronSitsFlushRightAndTheTextFillsTheRestBetweenTheInsets)
{
    auto button = GVNowPlayingButton::create();
    button->setFrame(Rect(0, 0, 100, 33));
    button->layoutIfNeeded();
    // Flush right means x = 100 - 8 = 92, and centred means y = (33 - 13) / 2 = 10.
    EXPECT_EQ(button->chevron()->frame(), Rect(92, 10, 8, 13));
    // The height is 33 - 2 - 4 = 27, centred at (33 - 27) / 2 = 3 and not placed at the top inset
    // of 2. The width stops 5 points short of the chevron, 92 - 5 = 87.
    EXPECT_EQ(button->contentView()->frame(), Rect(0, 3, 87, 27));
    button->setContentViewTopEdgeInset(6);
    button->setNeedsLayout();
    button->layoutIfNeeded();
    // With a top inset of 6 the height is 33 - 6 - 4 = 23, and y is (33 - 23) / 2 = 5.
    EXPECT_EQ(button->contentView()->frame(), Rect(0, 5, 87, 23)) << "centred again after the insets";
}

TEST_F(GVNowPlayingButtonTest, HighlightingDimsTheChevronAndTheText)
{
    auto button = GVNowPlayingButton::create(Rect(0, 0, 100, 33));
    button->setHighlighted(true);
    // The chevron dims through its alpha, while the label is only told of the highlight and dims
    // its own text colour.
    EXPECT_DOUBLE_EQ(button->chevron()->alpha(), 0.2);
    EXPECT_TRUE(button->contentView()->isHighlighted());
    button->setHighlighted(false);
    EXPECT_DOUBLE_EQ(button->chevron()->alpha(), 1.0);
    EXPECT_FALSE(button->contentView()->isHighlighted());
}

} // namespace
