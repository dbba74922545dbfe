/*
 * Checks how a button's touch area follows from its frame, its charge and its hit-rect insets, and
 * that pointInside agrees with that area.
 */
#include "platform/av/MediaButton.h"

#include <gtest/gtest.h>

namespace {

using pf::MediaButton;
using pf::Rect;

TEST(MediaButtonTest, EasyTouchButtonsCatchTouchesAroundThem)
{
    EXPECT_EQ(MediaButton().charge(), 0) << "a plain media button";
    auto easy = MediaButton::easyTouchButtonWithType(pf::ButtonType::Custom);
    EXPECT_EQ(easy->charge(), MediaButton::easyTouchCharge);
    EXPECT_EQ(easy->buttonType(), pf::ButtonType::Custom);

    // The charge is a share of the shorter side, added at each edge: 0.5 of 20 moves the edges out
    // by 10, -0.3 moves them in by 6. For -2 the inset would be 40 but is held at 10, half the
    // height.
    struct Case {
        double charge;
        Rect touchRect; // of a 40 x 20 button
    } cases[] = {
        { 0, Rect(0, 0, 40, 20) }, { 0.5, Rect(-10, -10, 60, 40) }, { -0.3, Rect(6, 6, 28, 8) },
        { -2, Rect(10, 10, 20, 0) }, // shrinking stops at the centre
    };
    for (const Case& c : cases) {
        easy->setFrame(Rect(0, 0, 40, 20));
        easy->setCharge(c.charge);
        EXPECT_EQ(easy->touchRect(), c.touchRect) << "charge " << c.charge;
    }
    // Hit-rect insets move single edges after the charge.
    easy->setCharge(0);
    easy->setHitRectInsets({ 0, 0, -5, 0 });
    EXPECT_EQ(easy->touchRect(), Rect(0, 0, 40, 25));
    EXPECT_TRUE(easy->pointInside({ 20, 24 }));
    EXPECT_FALSE(easy->pointInside({ 20, -1 }));
    easy->setHitRectInsets({});
    easy->setCharge(0.5);
    EXPECT_TRUE(easy->pointInside({ -9, 25 }));
    EXPECT_FALSE(easy->pointInside({ -11, 10 }));
    easy->setCharge(0);
    EXPECT_FALSE(easy->pointInside({ -1, 10 }));
}

} // namespace
