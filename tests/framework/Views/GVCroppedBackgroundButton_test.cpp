/*
 * Checks a button that rebuilds its background images to match its own width while keeping the
 * side caps. A counting subclass records how often each source image is rebuilt, so the tests can
 * tell necessary rebuilds from superfluous ones as well as check the resulting sizes. The fixture
 * supplies one source per control state and clears the counts after setup, so that each test sees
 * just the rebuilds it causes.
 */
#include "framework/Views/GVCroppedBackgroundButton.h"
#include "tests/support/ScopedMainScreen.h"
#include "tests/support/Swatch.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;
using voxlet::testing::swatch;

// Counts the rebuilds of each source image.
class CountingButton : public GVCroppedBackgroundButton {
public:
    // Works because the button calls this virtual method for its rebuilds. The count is taken by
    // source image, not by state, so one image used for two states would add up under a single
    // key.
    std::shared_ptr<pf::Image> imageForSelfWidth(const std::shared_ptr<pf::Image>& image) override
    {
        ++rebuilds[image.get()];
        return GVCroppedBackgroundButton::imageForSelfWidth(image);
    }
    int total() const
    {
        int sum = 0;
        for (auto& [image, count] : rebuilds)
            sum += count;
        return sum;
    }
    // The keys do not own the images. The tests hold the sources themselves, so an address cannot
    // be reused by another image while it is being counted.
    std::map<const pf::Image*, int> rebuilds;
};

class GVCroppedBackgroundButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button = std::make_shared<CountingButton>();
        button->setFrame(Rect(0, 0, 100, 30));
        button->sharedInit();
        // The loop runs once per state in the order normal, highlighted, disabled, selected, which
        // fixes the meaning of the indexes in sources. The greys 0.2, 0.4, 0.6 and 0.8 keep the
        // images distinct.
        for (auto state :
            { pf::ControlStateNormal, pf::ControlStateHighlighted, pf::ControlStateDisabled, pf::ControlStateSelected })
            sources.push_back(swatch(pf::Color::grey(0.2 * (sources.size() + 1)), { 40, 30 }));
        button->setCapInsets({ 0, 10, 0, 10 });
        button->setBackgroundImage(sources[0], pf::ControlStateNormal);
        button->setBackgroundImage(sources[1], pf::ControlStateHighlighted);
        button->setBackgroundImage(sources[2], pf::ControlStateDisabled);
        button->setBackgroundImage(sources[3], pf::ControlStateSelected);
        // Drops the rebuilds caused by installing the four backgrounds.
        button->rebuilds.clear();
    }
    ScopedMainScreen screen;
    std::shared_ptr<CountingButton> button;
    std::vector<std::shared_ptr<pf::Image>> sources;
};

TEST_F(GVCroppedBackgroundButtonTest, RebuildsEachSetStateOnceForEveryChangeOfWidthOrSideCaps)
{
    // The steps build on each other and must stay in this order: "same width" yields no rebuild
    // because the step before already set 120. Insets are given as top, left, bottom, right, and
    // "left inset" also returns top and bottom to 0, which adds no rebuild. Once the caps are off,
    // neither that change nor a new width rebuilds anything.
    struct Step {
        const char* name;
        std::function<void(CountingButton&)> change;
        int rebuildsPerState;
    } steps[] = {
        { "wider", [](CountingButton& b) { b.setFrame(Rect(0, 0, 120, 30)); }, 1 },
        { "same width", [](CountingButton& b) { b.setFrame(Rect(5, 5, 120, 40)); }, 0 },
        { "bounds narrower", [](CountingButton& b) { b.setBounds(Rect(0, 0, 90, 40)); }, 1 },
        { "top inset only",
            [](CountingButton& b) {
                b.setCapInsets({ 3, 10, 0, 10 });
            },
            0 },
        { "bottom inset only",
            [](CountingButton& b) {
                b.setCapInsets({ 3, 10, 7, 10 });
            },
            0 },
        { "left inset",
            [](CountingButton& b) {
                b.setCapInsets({ 0, 12, 0, 10 });
            },
            1 },
        { "right inset",
            [](CountingButton& b) {
                b.setCapInsets({ 0, 12, 0, 8 });
            },
            1 },
        { "caps off", [](CountingButton& b) { b.setCapInsets({}); }, 0 },
        { "width without caps", [](CountingButton& b) { b.setFrame(Rect(0, 0, 200, 30)); }, 0 },
    };
    for (const Step& step : steps) {
        button->rebuilds.clear();
        step.change(*button);
        // Looking up a source that was not rebuilt adds a zero entry, so the steps that expect
        // none compare correctly.
        for (const auto& source : sources)
            EXPECT_EQ(button->rebuilds[source.get()], step.rebuildsPerState) << step.name;
    }
}

TEST_F(GVCroppedBackgroundButtonTest, TheBackgroundsHaveTheButtonsWidthWhileTheSourcesStay)
{
    button->setFrame(Rect(0, 0, 120, 30));
    for (auto state : { pf::ControlStateNormal, pf::ControlStateSelected }) {
        auto background = button->backgroundImageForState(state);
        ASSERT_TRUE(background);
        EXPECT_EQ(background->size(), (pf::Size { 120, 30 }));
    }
    // The getters return the 40-wide originals, not the 120-wide results, so a later resize can
    // start again from an uncropped image.
    EXPECT_EQ(button->normalImage(), sources[0]);
    EXPECT_EQ(button->selectedImage(), sources[3]);
}

TEST_F(GVCroppedBackgroundButtonTest, ABackgroundForAnotherStateIsRebuiltOnceButNotKept)
{
    auto both = swatch(pf::Color::red(), { 40, 30 });
    button->setBackgroundImage(both, pf::ControlStateHighlighted | pf::ControlStateSelected);
    EXPECT_EQ(button->rebuilds[both.get()], 1);
    button->setFrame(Rect(0, 0, 150, 30));
    // Changing the width from 100 to 150 rebuilds the four kept sources but not this one, as the
    // combined state has no slot to keep it in. The total is therefore 1 + 4 = 5.
    EXPECT_EQ(button->rebuilds[both.get()], 1);
    EXPECT_EQ(button->total(), 5);
}

TEST_F(GVCroppedBackgroundButtonTest, WithoutCapsTheImagePassesThroughUnchanged)
{
    auto plain = std::make_shared<CountingButton>();
    plain->setFrame(Rect(0, 0, 80, 30));
    auto image = swatch(pf::Color::blue(), { 40, 30 });
    plain->setBackgroundImage(image, pf::ControlStateNormal);
    // The rebuild method is still called once; without caps it hands back the very object it was
    // given.
    EXPECT_EQ(plain->total(), 1);
    EXPECT_EQ(plain->backgroundImageForState(pf::ControlStateNormal), image);
}

TEST_F(GVCroppedBackgroundButtonTest, ButtonsNarrowerThanTheirCapsKeepTheSourceAsBackground)
{
    struct Case {
        double width;
        // The side caps need 10 + 10 = 20 points. At 19 they do not fit and the 40-wide source
        // stays; at exactly 20 they do, and the background takes the button's width.
        double expectedWidth;
    } cases[] = { { 15, 40 }, { 19, 40 }, { 20, 20 }, { 21, 21 } };
    for (const Case& c : cases) {
        auto narrow = GVCroppedBackgroundButton::create(Rect(0, 0, c.width, 30));
        narrow->setCapInsets({ 0, 10, 0, 10 });
        narrow->setBackgroundImage(sources[0], pf::ControlStateNormal);
        auto background = narrow->backgroundImageForState(pf::ControlStateNormal);
        ASSERT_TRUE(background) << c.width;
        EXPECT_EQ(background->size().width, c.expectedWidth) << c.width;
    }
}

TEST_F(GVCroppedBackgroundButtonTest, TheSharedSetupTakesTheBackgroundsAStoredButtonCameWith)
{
    struct Loaded : GVCroppedBackgroundButton {
        void load(const std::shared_ptr<pf::Image>& normal, const std::shared_ptr<pf::Image>& disabled)
        {
            // The qualified calls go to the base class and bypass the cropping button's own
            // setter, so it has recorded no sources when the shared setup runs.
            pf::Button::setBackgroundImage(normal, pf::ControlStateNormal);
            pf::Button::setBackgroundImage(normal, pf::ControlStateHighlighted);
            pf::Button::setBackgroundImage(disabled, pf::ControlStateDisabled);
        }
    };
    auto loaded = std::make_shared<Loaded>();
    loaded->setFrame(Rect(0, 0, 60, 30));
    loaded->load(sources[0], sources[2]);
    // The setup has to read the backgrounds back from the base button. A state whose image is the
    // same object as the normal one is left empty, whether it was set that way or merely falls
    // back to it.
    loaded->sharedInit();
    EXPECT_EQ(loaded->normalImage(), sources[0]);
    EXPECT_FALSE(loaded->highlightedImage()) << "the same object as the normal background";
    EXPECT_EQ(loaded->disabledImage(), sources[2]);
    EXPECT_FALSE(loaded->selectedImage()) << "answers the normal background";
}

} // namespace
