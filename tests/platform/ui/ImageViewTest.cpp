/*
 * Draws image views into bitmaps and compares single pixels with the colours expected there, so
 * sizing, placing, slicing, tinting and highlighting are judged by what would be seen. The
 * pictures are made on the spot in an image context, and the fixture's render() brings the view up
 * to date before its layer is drawn. The last test checks the notices sent to an observer instead
 * of pixels.
 */
#include "platform/ui/ImageView.h"

#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/runtime/KeyValueObserving.h"
#include "platform/ui/Compositor.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Color;
using pf::Rect;

// 20 × 10 points at scale 1: red, with a blue right quarter.
std::shared_ptr<pf::Image> picture()
{
    // Returning here leaves no context open, as none was begun. Once begin() succeeds, end() has
    // to follow.
    if (!pf::ImageContext::begin({ 20, 10 }, false, 1))
        return nullptr;
    auto& g = *pf::ImageContext::current();
    g.setFillColor(Color::red());
    g.fillRect(Rect(0, 0, 15, 10));
    g.setFillColor(Color::blue());
    g.fillRect(Rect(15, 0, 5, 10));
    // The image is taken while the context is still current, so this must come before end().
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

class ImageViewTest : public ::testing::Test {
protected:
    // Displays first, so that changes made since the last drawing reach the layer before it is
    // read. At scale 1 one point is one pixel, which lets the tests use view coordinates to pick
    // pixels.
    std::shared_ptr<const pf::BitmapImage> render(pf::ImageView& view)
    {
        view.displayIfNeeded();
        return pf::renderLayerToImage(view.layer(), view.frame(), 1);
    }
    ScopedMainScreen screen;
};

TEST_F(ImageViewTest, TakesTheImageSizeAndShowsItAsContents)
{
    auto view = std::make_shared<pf::ImageView>(picture());
    EXPECT_EQ(view->frame(), Rect(0, 0, 20, 10));
    EXPECT_EQ(view->sizeThatFits({}), (pf::Size { 20, 10 }));
    auto drawn = render(*view);
    // Compares the bitmap pointers, not the pixels: the layer must show the image's own bitmap and
    // not a copy drawn from it.
    EXPECT_EQ(view->layer().contents(), view->image()->bitmap()) << "no backing store for a plain image";
    EXPECT_EQ(drawn->pixel(2, 5), 0xFFFF0000u);
    EXPECT_EQ(drawn->pixel(18, 5), 0xFF0000FFu);
    view->setImage(nullptr);
    drawn = render(*view);
    // Zero is a fully transparent pixel, so nothing of the old image may remain.
    EXPECT_EQ(drawn->pixel(2, 5), 0u);
}

// The samples tell the modes apart. Filling doubles the width, so blue starts at x = 30 and 35 is
// blue. Fitting scales by 2, the smaller of 40 / 20 and 40 / 10, and covers y from 10 to 30.
// Centring covers x from 10 to 30 and y from 15 to 25.
TEST_F(ImageViewTest, ContentModesPlaceTheImage)
{
    struct Case {
        pf::ViewContentMode mode;
        int x, y;
        uint32_t expected;
    } cases[] = {
        { pf::ViewContentMode::ScaleToFill, 35, 35, 0xFF0000FFu }, // stretched over 40 × 40
        { pf::ViewContentMode::ScaleAspectFit, 20, 5, 0u }, // a 40 × 20 band in the middle
        { pf::ViewContentMode::ScaleAspectFit, 20, 20, 0xFFFF0000u },
        { pf::ViewContentMode::Center, 5, 20, 0u }, // 20 × 10 at the centre
        { pf::ViewContentMode::Center, 12, 20, 0xFFFF0000u },
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<pf::ImageView>(Rect(0, 0, 40, 40));
        view->setContentMode(c.mode);
        view->setImage(picture());
        EXPECT_EQ(render(*view)->pixel(c.x, c.y), c.expected) << int(c.mode) << " at " << c.x << ", " << c.y;
    }
}

TEST_F(ImageViewTest, ResizableImagesDrawAsSlicesAndTemplatesInTheTint)
{
    auto view = std::make_shared<pf::ImageView>(Rect(0, 0, 60, 10));
    view->setImage(picture()->resizable(pf::EdgeInsets { 0, 5, 0, 5 }, pf::ImageResizingMode::Stretch));
    auto drawn = render(*view);
    EXPECT_EQ(drawn->pixel(57, 5), 0xFF0000FFu) << "the right cap keeps its width";
    // Tells slicing from plain stretching. The right cap covers 55 to 60, so 50 is in the red
    // middle, whereas stretching the whole picture three times would make blue start at 45.
    EXPECT_EQ(drawn->pixel(50, 5), 0xFFFF0000u);

    auto tinted = std::make_shared<pf::ImageView>(Rect(0, 0, 20, 10));
    tinted->setTintColor(Color::green());
    // A template gives only its shape. The picture is opaque all over, so its red and blue parts
    // must both come out in the tint.
    tinted->setImage(picture()->withRenderingMode(pf::ImageRenderingMode::AlwaysTemplate));
    drawn = render(*tinted);
    EXPECT_EQ(drawn->pixel(2, 5), 0xFF00FF00u);
    EXPECT_EQ(drawn->pixel(18, 5), 0xFF00FF00u);
}

} // namespace

namespace {

// One colour all over, so a single pixel tells which image is shown.
std::shared_ptr<pf::Image> solid(const Color& colour)
{
    if (!pf::ImageContext::begin({ 20, 10 }, false, 1))
        return nullptr;
    pf::ImageContext::current()->setFillColor(colour);
    pf::ImageContext::current()->fillRect(Rect(0, 0, 20, 10));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// Keeps the key path of each notice. The address of its own tag serves as the context, so "
// tagged" shows that the pointer given at registration came back unchanged; the tag's value does
// not matter.
class CountingObserver : public pf::KeyValueObserver {
public:
    void observeValueForKeyPath(const pf::String& keyPath, pf::Object&, const pf::Dictionary&, void* context) override
    {
        notices.push_back(keyPath.utf8() + (context == &tag ? " tagged" : ""));
    }
    std::vector<std::string> notices;
    int tag = 0;
};

} // namespace

TEST_F(ImageViewTest, ShowsTheHighlightedImageOnlyWhileHighlightedAndWhenThereIsOne)
{
    struct Case {
        bool hasHighlightedImage;
        bool highlighted;
        uint32_t shown;
    } cases[] = {
        { false, false, 0xFFFF0000u },
        { false, true, 0xFFFF0000u },
        { true, false, 0xFFFF0000u },
        { true, true, 0xFF00FF00u },
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<pf::ImageView>(solid(Color::red()));
        if (c.hasHighlightedImage)
            view->setHighlightedImage(solid(Color::green()));
        // Drawn once before the change, so the highlight has to replace contents already on the
        // layer.
        render(*view);
        view->setHighlighted(c.highlighted);
        EXPECT_EQ(render(*view)->pixel(10, 5), c.shown) << c.hasHighlightedImage << c.highlighted;
        view->setHighlighted(false);
        EXPECT_EQ(render(*view)->pixel(10, 5), 0xFFFF0000u) << "back to the image";
    }
}

TEST_F(ImageViewTest, AnnouncesEverySettingOfItsImageToObservers)
{
    auto view = std::make_shared<pf::ImageView>(solid(Color::red()));
    auto observer = std::make_shared<CountingObserver>();
    pf::addObserver(
        *view, observer, "image", pf::KeyValueObservingOptionInitial | pf::KeyValueObservingOptionNew, &observer->tag);
    EXPECT_EQ(observer->notices, (std::vector<std::string> { "image tagged" })) << "the initial notice comes at once";
    view->setImage(solid(Color::blue()));
    // Setting the image it already has must still be announced, so the total is the initial notice
    // plus three settings, 4 in all.
    view->setImage(view->image());
    view->setImage(nullptr);
    view->setHighlightedImage(solid(Color::green()));
    view->setHighlighted(true);
    EXPECT_EQ(observer->notices.size(), 4u) << "three settings of the image; the highlighted image is not it";
    // Names the same observer, key path and context as the registration. The setting after it must
    // leave the count at 4.
    EXPECT_TRUE(pf::removeObserver(*view, observer.get(), "image", &observer->tag));
    view->setImage(solid(Color::red()));
    EXPECT_EQ(observer->notices.size(), 4u);
}
