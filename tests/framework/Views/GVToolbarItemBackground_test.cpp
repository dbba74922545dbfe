#include "framework/Views/GVToolbar.h"
#include "framework/Views/GVToolbarItemBackground.h"
#include "tests/support/ScopedDeviceFacts.h"
#include "tests/support/ScopedImageManifest.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

TEST(GVToolbarItemBackground, EachMiniStateTakesItsArtworkAndHeightAndKeepsOriginAndWidth)
{
    ScopedImageManifest manifest;
    auto background = GVToolbarItemBackground::create();
    background->setFrame(Rect(10, 4, 60, 30));
    struct Step {
        bool mini;
        const char* artwork;
        double height;
    };
    // Mini first, so that the 30-point frame has to change; back to normal brings the height back.
    const Step steps[] = {
        { true, "nav-button-Handra-Landscape.png", 24 },
        { false, "nav-button.png", 30 },
        { true, "nav-button-Handra-Landscape.png", 24 },
    };
    for (const auto& step : steps) {
        background->GVToolbarUpdateForMiniBarState(step.mini);
        EXPECT_EQ(background->frame(), Rect(10, 4, 60, step.height)) << step.artwork;
        ASSERT_TRUE(background->image()) << step.artwork;
        EXPECT_EQ(background->image()->name(), pf::String(step.artwork));
        EXPECT_EQ(background->image()->leftCapWidth(), 5) << step.artwork;
        EXPECT_EQ(background->image()->topCapHeight(), 5) << step.artwork;
    }
}

TEST(GVToolbarItemBackground, AToolbarInAPhoneLandscapeBarMakesItMini)
{
    ScopedImageManifest manifest;
    ScopedDeviceFacts device;
    device.phoneInLandscape();
    auto background = GVToolbarItemBackground::create();
    background->setFrame(Rect(0, 0, 54, 30));
    auto toolbar = GVToolbar::create(Rect(0, 0, 480, 32));
    toolbar->setLeftItems(GVBarButtonItemsMake({ pf::BarButtonItem::createWithCustomView(background) }), nullptr);
    // The bar places its item views in its first pass and tells its subviews of the mini state at the start of
    // each pass: the next pass reaches the background.
    toolbar->layoutIfNeeded();
    toolbar->setNeedsLayout();
    toolbar->layoutIfNeeded();
    ASSERT_TRUE(background->image());
    EXPECT_EQ(background->image()->name(), pf::String("nav-button-Handra-Landscape.png"));
    EXPECT_EQ(background->frame().size, (pf::Size { 54, 24 }));
}

} // namespace
