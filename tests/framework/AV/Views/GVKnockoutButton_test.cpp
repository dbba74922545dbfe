/*
 * Checks the button's two looks, alpha 0.4 for normal and 1.0 for selected, and the fade between
 * them. The look comes from the selected and highlighted flags together, and a change of look sets
 * the alpha at once while an "opacity" animation catches up on screen. The first test drives that
 * step alone through a table; the second goes through the public setters in sequence. Fades run on
 * the virtual clock, so the tests can stop one halfway.
 */
#include "framework/AV/Views/GVKnockoutButton.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using pf::Clock;

class GVKnockoutButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setVirtual();
        pf::testing::resetAnimations();
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        pf::testing::resetAnimations();
        Clock::setReal();
    }
    // Null when no animation runs under the key, which is how the tests recognise a change without
    // a fade.
    static std::shared_ptr<pf::BasicAnimation> fade(GVKnockoutButton& button)
    {
        return std::dynamic_pointer_cast<pf::BasicAnimation>(button.layer().animationForKey("opacity"));
    }
    // The alpha on screen at this moment, as opposed to alpha(), which holds the target from the
    // start of the fade.
    static double shownAlpha(GVKnockoutButton& button)
    {
        return std::get<double>(button.layer().presentationValue("opacity"));
    }
};

// A button draws as selected when exactly one of its two flags is set, so selected and highlighted
// together look normal. Turning to the selected look takes 0.25 s and turning back 0.5 s. There is
// no fade when the caller asks for none, when the button is hidden, or when the alpha is already
// right.
struct FadeCase {
    const char* name;
    bool selected;
    bool highlighted;
    bool hidden;
    bool animated;
    double startAlpha;
    bool drawsAsSelected;
    double targetAlpha;
    double fadeDuration; // 0: the alpha is set at once
};

std::ostream& operator<<(std::ostream& os, const FadeCase& c)
{
    return os << c.name;
}

TEST_F(GVKnockoutButtonTest, FadesToTheAlphaOfItsDrawnState)
{
    const FadeCase cases[] = {
        { "normal", false, false, false, true, 1.0, false, 0.4, 0.5 },
        { "selected", true, false, false, true, 0.4, true, 1.0, 0.25 },
        { "highlighted", false, true, false, true, 0.4, true, 1.0, 0.25 },
        { "selected and highlighted", true, true, false, true, 1.0, false, 0.4, 0.5 },
        { "highlighted, not animated", false, true, false, false, 0.4, true, 1.0, 0 },
        { "normal, not animated", false, false, false, false, 1.0, false, 0.4, 0 },
        { "highlighted and hidden", false, true, true, true, 0.4, true, 1.0, 0 },
        { "normal and hidden", false, false, true, true, 1.0, false, 0.4, 0 },
        { "already at its alpha", false, false, false, true, 0.4, false, 0.4, 0 },
    };
    for (const FadeCase& c : cases) {
        // Removes what the case before left behind, so a fade found below belongs to this button.
        pf::testing::resetAnimations();
        auto button = GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType::Custom);
        // The flags go in through the base, so only the step under test runs.
        button->pf::MediaButton::setSelected(c.selected);
        button->pf::MediaButton::setHighlighted(c.highlighted);
        button->setHidden(c.hidden);
        button->setAlpha(c.startAlpha);
        EXPECT_EQ(button->_drawingAsSelected(), c.drawsAsSelected) << c;

        button->_updateForStateChangeAnimated(c.animated);
        EXPECT_DOUBLE_EQ(button->alpha(), c.targetAlpha) << c;
        auto animation = fade(*button);
        if (c.fadeDuration == 0) {
            EXPECT_FALSE(animation) << c << ": no fade";
            continue;
        }
        ASSERT_TRUE(animation) << c;
        EXPECT_DOUBLE_EQ(animation->duration(), c.fadeDuration) << c;
        // Runs the queued work before the clock moves, so that the half step is measured on a fade
        // that has begun.
        pf::testing::runMainUntilIdle();
        Clock::advance(c.fadeDuration / 2);
        double midway = shownAlpha(*button);
        // Asks for a value strictly between the two ends and not for the exact middle, so the
        // timing curve is left open.
        EXPECT_GT(midway, std::min(c.startAlpha, c.targetAlpha)) << c;
        EXPECT_LT(midway, std::max(c.startAlpha, c.targetAlpha)) << c;
        // With the half step before it this makes one and a half durations, 0.375 s for a 0.25 s
        // fade, which is safely past the end.
        Clock::advance(c.fadeDuration);
        EXPECT_DOUBLE_EQ(shownAlpha(*button), c.targetAlpha) << c;
        EXPECT_FALSE(fade(*button)) << c << ": the fade ends";
    }
}

TEST_F(GVKnockoutButtonTest, StateChangesFadeOnlyWhenTheDrawnLookChanges)
{
    auto button = GVKnockoutButton::easyTouchButtonWithType(pf::ButtonType::Custom);
    EXPECT_EQ(button->charge(), 0) << "touches land on the bounds alone";
    auto superview = pf::View::create();
    superview->addSubview(button);
    EXPECT_DOUBLE_EQ(button->alpha(), 0.4) << "entering a superview sets the alpha";
    EXPECT_FALSE(fade(*button)) << "without a fade";

    // One second outlasts the longer fade of 0.5 s. Without it the next check could find the
    // animation of the step before.
    auto settle = [&] {
        pf::testing::runMainUntilIdle();
        Clock::advance(1);
    };
    button->setSelected(true);
    EXPECT_TRUE(button->isSelected());
    ASSERT_TRUE(fade(*button));
    EXPECT_DOUBLE_EQ(fade(*button)->duration(), 0.25);
    EXPECT_DOUBLE_EQ(button->alpha(), 1.0);
    settle();

    // Selected, then highlighted: the look goes back to normal, and that fades too.
    button->setHighlighted(true);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_FALSE(button->_drawingAsSelected());
    ASSERT_TRUE(fade(*button));
    EXPECT_DOUBLE_EQ(fade(*button)->duration(), 0.5);
    EXPECT_DOUBLE_EQ(button->alpha(), 0.4);
    settle();

    // Sets the value it already has, so the look stays normal and nothing may start.
    button->setHighlighted(true);
    EXPECT_FALSE(fade(*button)) << "nothing changed";
    EXPECT_DOUBLE_EQ(button->alpha(), 0.4);

    // Clearing one flag can brighten the button: highlighted is still set and now stands alone, so
    // the look turns to selected with the short fade.
    button->setSelected(false);
    EXPECT_TRUE(button->_drawingAsSelected()) << "highlighted alone";
    ASSERT_TRUE(fade(*button));
    EXPECT_DOUBLE_EQ(fade(*button)->duration(), 0.25);
    settle();
}

} // namespace
