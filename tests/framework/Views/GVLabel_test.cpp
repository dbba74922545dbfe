/*
 * A label draws its text moved by an offset and adds twice that offset to its fitting size. The
 * text is rendered black on white and the dark pixels are measured, so the shift is checked on
 * what is really drawn.
 */
#include "framework/Views/GVLabel.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Rect;

// The smallest rectangle holding the pixels darker than mid grey.
Rect inkBounds(const pf::BitmapImage& image)
{
    // The maxima start at -1, below any pixel, so a picture without ink is recognised afterwards
    // and gives the null rectangle.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = -1, maxY = -1;
    for (int64_t y = 0; y < image.height(); ++y) {
        for (int64_t x = 0; x < image.width(); ++x) {
            uint32_t pixel = image.pixel(x, y);
            // Skips pixels that are mostly transparent or light. One colour channel is enough
            // because the text is dark on white.
            if ((pixel >> 24) < 0x80 || ((pixel >> 8) & 0xFF) > 0x80)
                continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0)
        return Rect::null();
    // Both ends are pixels that hold ink, hence the 1 added to each difference.
    return Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

TEST(GVLabel, TheOffsetShiftsTheTextAndGrowsTheSizeOnBothSides)
{
    ScopedMainScreen screen;
    struct Case {
        // The zero offset must stay first: its ink and size are the measure for the other rows.
        pf::Size offset;
    } cases[] = { { { 0, 0 } }, { { 2, 3 } }, { { -1, 5 } } };
    Rect unshifted;
    pf::Size plainSize;
    for (const Case& c : cases) {
        auto window = pf::Window::create(Rect(0, 0, 120, 40));
        window->setBackgroundColor(pf::Color::white());
        auto label = GVLabel::create(Rect(10, 5, 100, 30));
        label->setText("Offset");
        label->setOffset(c.offset);
        window->addSubview(label);
        window->layoutAndDisplay();
        auto image = pf::testing::renderWindow(*window);
        ASSERT_TRUE(image);
        Rect ink = inkBounds(*image);
        ASSERT_FALSE(ink.isNull());
        pf::Size fitted = label->sizeThatFits({ 100, 30 });
        if (c.offset == pf::Size { 0, 0 }) {
            unshifted = ink;
            plainSize = fitted;
            continue;
        }
        EXPECT_EQ(ink,
            Rect(unshifted.origin.x + c.offset.width, unshifted.origin.y + c.offset.height, unshifted.size.width,
                unshifted.size.height));
        // A negative offset shrinks the size: -1 and 5 make it 2 points narrower and 10 points
        // higher.
        EXPECT_EQ(fitted, pf::Size(plainSize.width + 2 * c.offset.width, plainSize.height + 2 * c.offset.height));
    }
}

TEST(GVLabel, ChangingTheOffsetDoesNotRedraw)
{
    auto label = GVLabel::create(Rect(0, 0, 100, 30));
    label->setText("Offset");
    // The first drawing clears the pending display, so a request made by the offset would stand
    // out. Since there is none, a caller must ask for the redraw to show a new offset.
    label->displayIfNeeded();
    ASSERT_FALSE(label->needsDisplay());
    label->setOffset({ 2, 3 });
    EXPECT_FALSE(label->needsDisplay());
    EXPECT_EQ(label->offset(), pf::Size(2, 3));
}

} // namespace
