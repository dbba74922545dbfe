/*
 * Checks the look and geometry of a search bar: its settings when made, where its text,
 * placeholder and magnifier rects fall, and what is left when its artwork cannot be found. The
 * state of the image lookup is settled before the bar is made, because create() is expected to
 * return it with its images already in place. The magnifier's size then feeds the text and
 * placeholder rects, so artwork and layout are tied together.
 */
#include "framework/Views/GVSearchBar.h"
#include "platform/ui/ImageView.h"
#include "tests/support/ScopedImageManifest.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

TEST(GVSearchBar, IsMadeAsABorderlessSearchFieldWithItsMagnifierAndBackground)
{
    ScopedImageManifest manifest;
    auto bar = GVSearchBar::create(Rect(0, 0, 200, 31));
    EXPECT_EQ(bar->borderStyle(), pf::TextBorderStyle::None);
    EXPECT_EQ(bar->returnKeyType(), pf::ReturnKeyType::Search);
    EXPECT_EQ(bar->clearButtonMode(), pf::TextFieldViewMode::WhileEditing);
    EXPECT_EQ(bar->leftViewMode(), pf::TextFieldViewMode::Always);
    EXPECT_EQ(bar->font().pointSize(), 15);
    auto magnifier = std::dynamic_pointer_cast<pf::ImageView>(bar->leftView());
    ASSERT_TRUE(magnifier && magnifier->image());
    EXPECT_EQ(magnifier->image()->name(), pf::String("SearchIcon.png"));
    EXPECT_EQ(bar->magSize(), (pf::Size { 20, 20 }));
    // The artwork is 31 points high: its top cap is 15, the half with the fraction dropped.
    ASSERT_TRUE(bar->background());
    EXPECT_EQ(bar->background()->name(), pf::String("SearchBackground.png"));
    EXPECT_EQ(bar->background()->leftCapWidth(), 15);
    EXPECT_EQ(bar->background()->topCapHeight(), 15);
}

TEST(GVSearchBar, RectsStartPastTheMagnifier)
{
    ScopedImageManifest manifest;
    struct Case {
        Rect bounds;
        Rect text; // also the editing rect
        Rect placeholder;
    };
    // With the 20-point magnifier at x 7, text starts 30 points into the bounds and is 30
    // narrower: 5 + 30 = 35 and 100 - 30 = 70 in the second case. The placeholder lies 2 points
    // further right at the same width.
    const Case cases[] = {
        { Rect(0, 0, 200, 31), Rect(30, 6, 170, 31), Rect(32, 6, 170, 31) },
        { Rect(5, 10, 100, 44), Rect(35, 16, 70, 44), Rect(37, 16, 70, 44) },
    };
    auto bar = GVSearchBar::create(Rect(0, 0, 200, 31));
    for (const auto& c : cases) {
        EXPECT_EQ(bar->textRectForBounds(c.bounds), c.text);
        EXPECT_EQ(bar->editingRectForBounds(c.bounds), c.text);
        EXPECT_EQ(bar->placeholderRectForBounds(c.bounds), c.placeholder);
        EXPECT_EQ(bar->leftViewRectForBounds(c.bounds), Rect(7, 8, 20, 20)) << "whatever the bounds";
    }
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->leftView()->frame(), Rect(7, 8, 20, 20)) << "the field places its magnifier there";
}

TEST(GVSearchBar, WithoutItsArtworkTheMagnifierHasNoSize)
{
    pf::Image::clearNamedCache(); // no manifest: neither image is known
    auto bar = GVSearchBar::create(Rect(0, 0, 200, 31));
    EXPECT_EQ(bar->magSize(), (pf::Size { 0, 0 }));
    EXPECT_FALSE(bar->background());
    // The magnifier keeps its origin without a size, so text starts 20 points earlier, at 10
    // instead of 30.
    EXPECT_EQ(bar->leftViewRectForBounds(Rect(0, 0, 200, 31)), Rect(7, 8, 0, 0));
    EXPECT_EQ(bar->textRectForBounds(Rect(0, 0, 200, 31)), Rect(10, 6, 190, 31));
}

} // namespace
