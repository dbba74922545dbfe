/*
 * Exercises a search field and the table header that centres one. Geometry is checked by direct
 * calls with given bounds, and focus by driving touches through a window under a virtual clock.
 * The clear behaviour spans two objects: the delegate marks the field when its text is about to be
 * cleared, and the field uses up that mark the next time it is asked whether it can become first
 * responder. Placeholder drawing is judged by counting pixels in an off-screen image.
 */
#include "framework/Views/GVSearchField.h"
#include "framework/Views/GVSearchTableHeader.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextDrawing.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using pf::Rect;

// The height of a space as the field measures it.
double spaceHeight(const pf::Font& font)
{
    return pf::TextDrawing::boundingRect(pf::String(" "), font, 0).size.height;
}

TEST(GVSearchField, RectsFollowTheFieldsOwnRectsAndTheFontsSpace)
{
    // The bundled font's space is 1.164 em high: 16.30 points at 14, 13.97 at 12, 20.95 at 18. The top is the
    // bounds' middle less half of that, rounded to the nearest point (never simply cut or raised).
    struct Case {
        const char* name;
        double fontSize;
        Rect bounds;
        bool leftView;
        Rect text; // its height is the field's own
    };
    // Text starts 5 points in and ends 3 short of the right edge, so a width of 200 leaves 192 and
    // 100 leaves 92. A left view adds its 10-point start and its 20-point width: 10 + 20 + 5 = 35.
    // The right edge stays at 197, which leaves 162.
    const Case cases[] = {
        { "14 points in 200 x 30", 14, Rect(0, 0, 200, 30), false, Rect(5, 7, 192, 0) }, // 6.85 up to 7
        { "12 points in 200 x 30", 12, Rect(0, 0, 200, 30), false, Rect(5, 8, 192, 0) }, // 8.02 down to 8
        { "18 points in offset bounds", 18, Rect(10, 20, 100, 44), false, Rect(15, 32, 92, 0) }, // 31.52 up
        // The text starts past the left view where this field puts it, 10 points in.
        { "left view", 14, Rect(0, 0, 200, 30), true, Rect(35, 7, 162, 0) },
    };
    for (const auto& c : cases) {
        pf::Font font = pf::Font::systemFont(c.fontSize);
        EXPECT_NEAR(spaceHeight(font), 1.164 * c.fontSize, 0.01) << c.name;
        auto field = GVSearchField::create(c.bounds);
        field->setFont(font);
        if (c.leftView) {
            field->setLeftView(pf::View::create(Rect(0, 0, 20, 16)));
            field->setLeftViewMode(pf::TextFieldViewMode::Always);
        }
        // A plain platform field with the same bounds and font supplies the expected height, which
        // replaces the zero heights of the table before comparing.
        pf::TextField plain(c.bounds);
        plain.setFont(font);
        Rect expected = c.text;
        expected.size.height = plain.textRectForBounds(c.bounds).size.height;
        EXPECT_EQ(field->textRectForBounds(c.bounds), expected) << c.name;
        EXPECT_EQ(field->editingRectForBounds(c.bounds), expected) << c.name;
    }

    auto field = GVSearchField::create();
    // The border starts one point below the top of the bounds and is 30 points high whatever their
    // height, even for bounds only 10 high.
    EXPECT_EQ(field->borderRectForBounds(Rect(0, 0, 200, 44)), Rect(0, 1, 200, 30));
    EXPECT_EQ(field->borderRectForBounds(Rect(3, 4, 50, 10)), Rect(3, 5, 50, 30));
    field->setLeftView(pf::View::create(Rect(0, 0, 20, 16)));
    // The view keeps its own size and is centred vertically: (30 - 16) / 2 = 7.
    EXPECT_EQ(field->leftViewRectForBounds(Rect(0, 0, 200, 30)), Rect(10, 7, 20, 16));
    for (bool mini : { false, true })
        EXPECT_EQ(field->_offsetForMiniBarState(mini), (pf::Point { 0, -1 }));
}

TEST(GVSearchField, AClearButtonTapRefusesTheNextFocusOnly)
{
    auto field = GVSearchField::create();
    EXPECT_FALSE(field->xTapped());
    field->setXTapped(true);
    // Asking is what uses up the mark: this call answers false and resets xTapped, so the later
    // calls answer true. A caller that merely queries the field therefore changes its state.
    EXPECT_FALSE(field->canBecomeFirstResponder());
    EXPECT_FALSE(field->xTapped());
    EXPECT_TRUE(field->canBecomeFirstResponder());
    EXPECT_TRUE(field->canBecomeFirstResponder());
}

// The owner of the library screens: marks the field when its clear button empties it.
class ClearMarkingOwner : public pf::TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldClear(pf::TextField& field) override
    {
        // The delegate receives the base type, so a field of another class is still cleared but
        // gets no mark.
        if (auto* search = dynamic_cast<GVSearchField*>(&field))
            search->setXTapped(true);
        return true;
    }
};

TEST(GVSearchField, TappingTheClearButtonEmptiesTheFieldWithoutTakingTheKeyboard)
{
    ScopedMainScreen screen;
    pf::Clock::setVirtual();
    {
        // The inner scope lets go of the window, field and driver before the main queue is drained
        // and the real clock comes back.
        auto window = pf::Window::create(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        auto owner = std::make_shared<ClearMarkingOwner>();
        auto field = GVSearchField::create(Rect(10, 10, 200, 30));
        field->setDelegate(owner);
        field->setClearButtonMode(pf::TextFieldViewMode::Always);
        field->setText("shows");
        window->addSubview(field);
        pf::testing::TouchDriver driver(window);

        Rect clear = field->clearButtonRectForBounds(field->bounds());
        // The clear button's rect is in the field's coordinates; adding the field's origin of (10,
        // 10) turns its centre into a window point.
        driver.tap({ 10 + clear.midX(), 10 + clear.midY() });
        EXPECT_EQ(field->text(), pf::String(""));
        EXPECT_FALSE(field->isFirstResponder()) << "the focus right after the clear button is refused";
        EXPECT_FALSE(field->xTapped());

        pf::Clock::advance(1);
        driver.tap({ 60, 25 });
        EXPECT_TRUE(field->isFirstResponder()) << "the next tap focuses";
        EXPECT_TRUE(driver.typeText("a"));
        EXPECT_EQ(field->text(), pf::String("a"));
    }
    pf::testing::runMainUntilIdle();
    pf::Clock::setReal();
}

// How many pixels of a drawing of the field's placeholder are not white, and whether any is reddish.
struct PlaceholderInk {
    int inked { 0 };
    int red { 0 };
};

PlaceholderInk drawPlaceholder(GVSearchField& field)
{
    // At scale 1 the context has one pixel per point, 200 x 30. The white fill means that whatever
    // is darker afterwards came from the placeholder.
    pf::ImageContext::begin({ 200, 30 }, true, 1);
    auto& context = *pf::ImageContext::current();
    context.setFillColor(pf::Color::white());
    context.fillRect(Rect(0, 0, 200, 30));
    field.drawPlaceholderInRect(Rect(0, 0, 200, 30));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    PlaceholderInk ink;
    auto bitmap = image->bitmap();
    for (int64_t y = 0; y < bitmap->height(); ++y) {
        for (int64_t x = 0; x < bitmap->width(); ++x) {
            uint32_t pixel = bitmap->pixel(x, y);
            int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            // The limit of 750 passes over nearly white edge pixels. Pure red sums to 255 and
            // counts as inked and red; a pale pink of (255, 230, 230) sums to 715 but counts as
            // inked only, since its red leads by just 25.
            if (r + g + b < 3 * 250) {
                ++ink.inked;
                ink.red += r > g + 50 && r > b + 50;
            }
        }
    }
    return ink;
}

TEST(GVSearchField, ThePlaceholderColourDrawsThePlaceholderAndNothingWithoutOne)
{
    ScopedMainScreen screen;
    struct Case {
        const char* name;
        std::optional<pf::Color> colour;
        const char* placeholder;
        bool inked;
        bool red;
    };
    const Case cases[] = {
        { "platform drawing", std::nullopt, "Search", true, false },
        { "own colour", pf::Color::rgb(1, 0, 0), "Search", true, true },
        { "own colour, empty placeholder", pf::Color::rgb(1, 0, 0), "", false, false },
        { "own colour, no placeholder", pf::Color::rgb(1, 0, 0), nullptr, false, false },
    };
    for (const auto& c : cases) {
        auto field = GVSearchField::create(Rect(0, 0, 200, 30));
        field->setPlaceholderTextColor(c.colour);
        if (c.placeholder)
            field->setPlaceholder(c.placeholder);
        PlaceholderInk ink = drawPlaceholder(*field);
        // Only the presence of ink is compared, because the exact counts depend on how the glyphs
        // are rasterised.
        EXPECT_EQ(ink.inked > 0, c.inked) << c.name;
        EXPECT_EQ(ink.red > 0, c.red) << c.name;
    }
}

TEST(GVSearchTableHeader, CentresTheFieldBetweenItsLines)
{
    auto header = GVSearchTableHeader::create(Rect(0, 0, 320, 44));
    ASSERT_EQ(header->subviews().size(), 3u);
    EXPECT_EQ(header->subviews()[0], header->searchField());
    EXPECT_EQ(header->searchField()->frame(), Rect(0, 0, 1, 1));
    for (const auto& line : { header->topLineView(), header->bottomLineView() }) {
        EXPECT_EQ(line->autoresizingMask(), pf::ViewAutoresizingFlexibleWidth);
        EXPECT_EQ(line->backgroundColor(), pf::Color::grey(183.0 / 255.0, 1));
    }
    EXPECT_EQ(header->bottomLineView()->frame(), Rect(0, 43, 320, 1));

    struct Case {
        Rect header;
        pf::Size field;
        Rect fieldFrame;
        double bottomLineY;
    };
    // The field keeps its size and is centred: (320 - 300) / 2 = 10 and (44 - 28) / 2 = 8. In the
    // second case 10.5 and 8.5 become 11 and 9. A field wider than its header hangs over both
    // sides: (200 - 240) / 2 = -20.
    const Case cases[] = {
        { Rect(0, 0, 320, 44), { 300, 28 }, Rect(10, 8, 300, 28), 43 },
        // Halves round away from zero.
        { Rect(0, 0, 321, 45), { 300, 28 }, Rect(11, 9, 300, 28), 44 },
        { Rect(0, 0, 200, 60), { 240, 30 }, Rect(-20, 15, 240, 30), 59 },
    };
    for (const auto& c : cases) {
        header->setFrame(c.header);
        // The origin (3, 3) differs from the expected ones, so a layout that left the field where
        // it was would be noticed.
        header->searchField()->setFrame(Rect(3, 3, c.field.width, c.field.height));
        header->layoutSubviews();
        EXPECT_EQ(header->searchField()->frame(), c.fieldFrame);
        EXPECT_EQ(header->topLineView()->frame(), Rect(0, 0, c.header.size.width, 1));
        EXPECT_EQ(header->bottomLineView()->frame().origin.y, c.bottomLineY);
    }
}

} // namespace
