/*
 * Checks the annotation themes: the colours they answer by day and by night, the lookup of a theme
 * by style number or base colour, and the shared note values and margin images. Two tables drive
 * the parameterized tests; a row holds what to ask and the expected answer, and a stream operator
 * prints the row when its test fails. Themes come from factories taking one bool, false for day
 * and true for night, so a test builds its own instead of sharing one. The margin image test alone
 * changes process-wide state, the image manifest and the image cache.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeBlue.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeUnderline.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeYellow.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageManifest.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using pf::Color;
using ThemeMaker = std::shared_ptr<KRAnnotationTheme> (*)(bool);
using ColorGetter = std::function<Color(const KRAnnotationTheme&)>;

// Takes red, green and blue on the 0 to 255 scale but alpha already on 0 to 1, so c255(5, 46, 3,
// 0.42) divides the first three and passes 0.42 through. The parameters are doubles, which keeps r
// / 255 from being an integer division that would give 0 for anything below 255.
Color c255(double r, double g, double b, double a = 1)
{
    return Color::rgb(r / 255, g / 255, b / 255, a);
}

// The row carries the factory and the getter as values, so a single test body can serve every
// theme and property.
struct ColorRow {
    const char* theme;
    ThemeMaker make;
    // Used for printing only. The getter decides what is really read, so the two must be kept in
    // step by hand.
    const char* property;
    ColorGetter get;
    // Expected from make(false); the night colour is expected from make(true).
    Color day;
    Color night;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColorRow. A failing row then shows as "Green.top" instead of a dump of bytes.
std::ostream& operator<<(std::ostream& out, const ColorRow& row)
{
    return out << row.theme << "." << row.property;
}

// The getters and the two night constants below are objects initialized at run time. Within one
// source file that happens in order of definition, so they must stay above colorRows, which copies
// them.
const ColorGetter top = [](const KRAnnotationTheme& t) { return t.noteBackgroundTopColor(); };
const ColorGetter bottom = [](const KRAnnotationTheme& t) { return t.noteBackgroundBottomColor(); };
const ColorGetter outer = [](const KRAnnotationTheme& t) { return t.noteOuterStrokeColor(); };
const ColorGetter inner = [](const KRAnnotationTheme& t) { return t.noteInnerStrokeColor(); };
const ColorGetter base = [](const KRAnnotationTheme& t) { return t.highlightBaseColor(); };
const ColorGetter striation = [](const KRAnnotationTheme& t) { return t.highlightStriationColor(); };
// Asked for in the green and underline rows only.
const ColorGetter lines = [](const KRAnnotationTheme& t) { return t.noteLinesColor(); };

// The night strokes are common to all six themes, while by day each theme has an outer stroke of
// its own.
const Color nightOuter = Color::grey(0, 0.4);
const Color nightInner = Color::grey(1, 0.08);

// The colour rows, day and night, each compared exactly.
const ColorRow colorRows[] = {
    { "Green", &KRAnnotationTheme::greenTheme, "top", top, c255(215, 242, 159), c255(71, 116, 7) },
    { "Green", &KRAnnotationTheme::greenTheme, "bottom", bottom, c255(195, 229, 122), c255(54, 75, 3) },
    { "Green", &KRAnnotationTheme::greenTheme, "outer", outer, c255(5, 46, 3, 0.42), nightOuter },
    { "Green", &KRAnnotationTheme::greenTheme, "inner", inner, Color::grey(1, 0.22), nightInner },
    { "Green", &KRAnnotationTheme::greenTheme, "base", base, c255(215, 250, 127), c255(70, 119, 7) },
    { "Green", &KRAnnotationTheme::greenTheme, "striation", striation, c255(191, 240, 77), c255(75, 143, 25) },
    { "Green", &KRAnnotationTheme::greenTheme, "lines", lines, Color::grey(0, 0.1), Color::grey(1, 0.08) },
    { "Blue", &KRAnnotationTheme::blueTheme, "top", top, c255(170, 210, 252), c255(53, 53, 139) },
    { "Blue", &KRAnnotationTheme::blueTheme, "bottom", bottom, c255(143, 192, 241), c255(44, 43, 107) },
    { "Blue", &KRAnnotationTheme::blueTheme, "outer", outer, c255(15, 35, 124, 0.45), nightOuter },
    { "Blue", &KRAnnotationTheme::blueTheme, "inner", inner, Color::grey(1, 0.029), nightInner },
    { "Blue", &KRAnnotationTheme::blueTheme, "base", base, c255(204, 225, 255), c255(62, 58, 133) },
    { "Blue", &KRAnnotationTheme::blueTheme, "striation", striation, c255(174, 204, 252), c255(58, 56, 128) },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "top", top, c255(254, 250, 195), c255(124, 86, 14) },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "bottom", bottom, c255(249, 238, 141), c255(108, 81, 8) },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "outer", outer, c255(54, 36, 4, 0.4), nightOuter },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "inner", inner, Color::grey(1, 0.35), nightInner },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "base", base, c255(255, 242, 168), c255(128, 108, 0) },
    { "Yellow", &KRAnnotationTheme::yellowTheme, "striation", striation, c255(250, 239, 99), c255(125, 108, 10) },
    { "Pink", &KRAnnotationTheme::pinkTheme, "top", top, c255(254, 189, 230), c255(116, 49, 94) },
    { "Pink", &KRAnnotationTheme::pinkTheme, "bottom", bottom, c255(253, 160, 207), c255(84, 30, 71) },
    { "Pink", &KRAnnotationTheme::pinkTheme, "outer", outer, c255(65, 2, 74, 0.42), nightOuter },
    { "Pink", &KRAnnotationTheme::pinkTheme, "inner", inner, Color::grey(1, 0.15), nightInner },
    { "Pink", &KRAnnotationTheme::pinkTheme, "base", base, c255(252, 199, 228), c255(135, 58, 107) },
    // The night striation is the night base colour itself.
    { "Pink", &KRAnnotationTheme::pinkTheme, "striation", striation, c255(250, 170, 210), c255(135, 58, 107) },
    { "Purple", &KRAnnotationTheme::purpleTheme, "top", top, c255(220, 188, 253), c255(99, 49, 111) },
    { "Purple", &KRAnnotationTheme::purpleTheme, "bottom", bottom, c255(204, 153, 249), c255(76, 36, 84) },
    { "Purple", &KRAnnotationTheme::purpleTheme, "outer", outer, c255(28, 1, 49, 0.45), nightOuter },
    { "Purple", &KRAnnotationTheme::purpleTheme, "inner", inner, Color::grey(1, 0.09), nightInner },
    { "Purple", &KRAnnotationTheme::purpleTheme, "base", base, c255(236, 205, 250), c255(87, 49, 97) },
    { "Purple", &KRAnnotationTheme::purpleTheme, "striation", striation, c255(217, 171, 238), c255(103, 54, 115) },
    { "Underline", &KRAnnotationTheme::underlineTheme, "top", top, c255(255, 255, 255), c255(87, 87, 87) },
    { "Underline", &KRAnnotationTheme::underlineTheme, "bottom", bottom, c255(236, 236, 236), c255(67, 67, 67) },
    { "Underline", &KRAnnotationTheme::underlineTheme, "outer", outer, c255(39, 39, 39, 0.4), nightOuter },
    { "Underline", &KRAnnotationTheme::underlineTheme, "inner", inner, Color::grey(1, 0.35), nightInner },
    { "Underline", &KRAnnotationTheme::underlineTheme, "lines", lines, c255(191, 210, 215), Color::grey(1, 0.1) },
};

// An empty fixture that makes each table row a test of its own, so a wrong colour in one row does
// not hide the others.
class ThemeColors : public ::testing::TestWithParam<ColorRow> { };

TEST_P(ThemeColors, DayAndNightAreExactlyTheTableValues)
{
    const ColorRow& row = GetParam();
    // The theme made here lives until the end of the full expression, long enough for the getter,
    // which returns its Color by value. The message after << is evaluated only when the comparison
    // fails.
    EXPECT_EQ(row.get(*row.make(false)), row.day) << row.get(*row.make(false)).description().utf8();
    EXPECT_EQ(row.get(*row.make(true)), row.night) << row.get(*row.make(true)).description().utf8();
}

INSTANTIATE_TEST_SUITE_P(Rows, ThemeColors, ::testing::ValuesIn(colorRows));

struct StyleCase {
    int32_t style;
    // Passed to the lookup and then expected back from invertedContent().
    bool inverted;
    std::optional<bool> underlineFlag; // nullopt: the two-argument lookup
    const char* expectedClass; // null: no theme
};

std::ostream& operator<<(std::ostream& out, const StyleCase& c)
{
    out << "style " << c.style << (c.inverted ? " night" : " day");
    // Tests whether a flag was given, not its value: a flag of false still prints, as 0.
    if (c.underlineFlag)
        out << " underline flag " << *c.underlineFlag;
    return out;
}

class ThemeStyleLookup : public ::testing::TestWithParam<StyleCase> { };

TEST_P(ThemeStyleLookup, AnswersTheThemeOfTheTable)
{
    const StyleCase& c = GetParam();
    // The condition asks whether the optional holds a value. The row { 6, false, false } therefore
    // takes the three-argument overload with false and does not fall back to the two-argument one.
    auto theme = c.underlineFlag ? KRAnnotationTheme::themeForAnnotationStyle(c.style, c.inverted, *c.underlineFlag)
                                 : KRAnnotationTheme::themeForAnnotationStyle(c.style, c.inverted);
    // Rows that expect no theme end here, because the checks below dereference it.
    if (!c.expectedClass) {
        EXPECT_EQ(theme, nullptr);
        return;
    }
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->className(), pf::String(c.expectedClass));
    EXPECT_EQ(theme->invertedContent(), c.inverted);
}

// Styles 1 to 5 name a colour theme; 0, 6 and -1 give none in the two-argument form. With the flag
// true a known style still wins, so 3 gives the yellow theme, while 0 and 7 fall through to the
// underline theme. With the flag false, 6 gives no theme.
INSTANTIATE_TEST_SUITE_P(Table, ThemeStyleLookup,
    ::testing::Values(StyleCase { 1, false, std::nullopt, "KRAnnotationThemeGreen" },
        StyleCase { 2, true, std::nullopt, "KRAnnotationThemeBlue" },
        StyleCase { 3, false, std::nullopt, "KRAnnotationThemeYellow" },
        StyleCase { 4, false, std::nullopt, "KRAnnotationThemePink" },
        StyleCase { 5, true, std::nullopt, "KRAnnotationThemePurple" }, StyleCase { 0, false, std::nullopt, nullptr },
        StyleCase { 6, false, std::nullopt, nullptr }, StyleCase { -1, false, std::nullopt, nullptr },
        StyleCase { 0, false, true, "KRAnnotationThemeUnderline" },
        StyleCase { 3, true, true, "KRAnnotationThemeYellow" }, StyleCase { 6, false, false, nullptr },
        StyleCase { 7, true, true, "KRAnnotationThemeUnderline" }));

TEST(KRAnnotationTheme, StylesAndUnderlineFlagsOfEachClass)
{
    // The underline theme reports style 0, which the two-argument lookup answers with null, so its
    // own style number does not lead back to it without the underline flag.
    const std::pair<ThemeMaker, int32_t> styles[]
        = { { &KRAnnotationTheme::greenTheme, 1 }, { &KRAnnotationTheme::blueTheme, 2 },
              { &KRAnnotationTheme::yellowTheme, 3 }, { &KRAnnotationTheme::pinkTheme, 4 },
              { &KRAnnotationTheme::purpleTheme, 5 }, { &KRAnnotationTheme::underlineTheme, 0 } };
    for (auto [make, style] : styles) {
        auto theme = make(false);
        EXPECT_EQ(theme->annotationStyle(), style);
        // Only the underline row has style 0, so the style doubles as the expected flag.
        EXPECT_EQ(theme->isUnderline(), style == 0);
    }
}

TEST(KRAnnotationTheme, ColorLookupFindsOnlyTheBaseColourOfTheSameTime)
{
    auto blue = KRAnnotationTheme::blueTheme(false);
    auto found = KRAnnotationTheme::themeForColor(blue->highlightBaseColor(), false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->className(), pf::String("KRAnnotationThemeBlue"));
    // The colour is a day base but the lookup is told night, so no theme may be found.
    EXPECT_EQ(KRAnnotationTheme::themeForColor(blue->highlightBaseColor(), true), nullptr);
    auto nightPink = KRAnnotationTheme::themeForColor(c255(135, 58, 107), true);
    ASSERT_NE(nightPink, nullptr);
    EXPECT_EQ(nightPink->className(), pf::String("KRAnnotationThemePink"));
    // The same components in another colour space are another colour.
    EXPECT_EQ(KRAnnotationTheme::themeForColor(Color::grey(1), false), nullptr);
}

TEST(KRAnnotationTheme, BlueDayBaseIsEightTenthsRed)
{
    Color blue = KRAnnotationTheme::blueTheme(false)->highlightBaseColor();
    // The colour table writes this red as 204 / 255. That division rounds to the nearest double,
    // as the literal 0.8 does, so both forms give the same value and an exact comparison holds.
    EXPECT_EQ(blue, Color::rgb(0.8, 225.0 / 255, 1.0, 1.0));
}

TEST(KRAnnotationTheme, TwoThemesAreDistinctInstancesWithEqualColours)
{
    auto a = KRAnnotationThemeYellow::theme<KRAnnotationThemeYellow>(true);
    auto b = KRAnnotationTheme::yellowTheme(true);
    // The cast brings both pointers to the base type. Both owners are still held, so two objects
    // cannot share an address and unequal pointers do mean separate instances.
    EXPECT_NE(static_cast<KRAnnotationTheme*>(a.get()), b.get());
    EXPECT_EQ(a->highlightBaseColor(), b->highlightBaseColor());
    EXPECT_EQ(a->noteBackgroundTopColor(), b->noteBackgroundTopColor());
}

TEST(KRAnnotationTheme, FlippingTheFlagChangesEveryComputedColour)
{
    auto theme = KRAnnotationTheme::greenTheme(false);
    // Taken by value before the flip, so it keeps the day colour for the comparison below.
    Color day = theme->highlightBaseColor();
    theme->setInvertedContent(true);
    // The same instance now answers the night base of the green rows, so colours follow the flag
    // at the time of the call and are not fixed at creation.
    EXPECT_EQ(theme->highlightBaseColor(), c255(70, 119, 7));
    EXPECT_NE(theme->highlightBaseColor(), day);
    EXPECT_EQ(theme->noteEditorTextColor(), Color::white());
    theme->setInvertedContent(false);
    EXPECT_EQ(theme->noteEditorTextColor(), Color::black());
}

TEST(KRAnnotationTheme, UnderlineRefusesHighlightColours)
{
    auto underline = KRAnnotationTheme::underlineTheme(false);
    // These are the two properties that have no underline row in the colour table.
    for (auto get : { base, striation }) {
        try {
            get(*underline);
            // Reached only when nothing was thrown; without it a getter that answered a colour
            // would let the test pass.
            ADD_FAILURE() << "an underline answered a highlight colour";
        } catch (const pf::Exception& exception) {
            // The expected reason names highlightBaseColor for the striation getter as well.
            EXPECT_EQ(exception.reason(), pf::String("Shouldn't be asking an underline for its highlightBaseColor"));
        }
    }
}

TEST(KRAnnotationTheme, SharedNoteValuesAreTheSameDayAndNight)
{
    for (bool inverted : { false, true }) {
        // The purple theme stands for the values that do not depend on the flag.
        auto theme = KRAnnotationTheme::purpleTheme(inverted);
        EXPECT_EQ(theme->noteShadowRadius(), 23);
        EXPECT_EQ(theme->noteShadowOpacity(), 0.3);
        EXPECT_EQ(theme->noteShadowColor(), Color::black());
        EXPECT_EQ(theme->noteShadowOffset(), pf::Size(0, 6));
        EXPECT_EQ(theme->noteTextColor(), Color::rgb(0.337, 0.506, 0.612));
        EXPECT_TRUE(theme->noteTextFont().isOblique());
    }
}

TEST(KRAnnotationTheme, MarginNoteImagesAreNamedByColourWordAndTime)
{
    // VOXLET_SOURCE_DIR is joined to the path by literal concatenation, so the build must define
    // it as a quoted string.
    pf::ImageManifest::setPath(VOXLET_SOURCE_DIR "/tests/support/resources/images.json");
    // Emptied after the manifest changes, so that the lookups below do not answer with images
    // cached by an earlier test.
    pf::Image::clearNamedCache();
    const std::pair<ThemeMaker, const char*> words[]
        = { { &KRAnnotationTheme::greenTheme, "Green" }, { &KRAnnotationTheme::blueTheme, "Blue" },
              { &KRAnnotationTheme::yellowTheme, "Yellow" }, { &KRAnnotationTheme::pinkTheme, "Pink" },
              { &KRAnnotationTheme::purpleTheme, "Purple" }, { &KRAnnotationTheme::underlineTheme, "Underline" } };
    for (auto [make, word] : words) {
        for (bool inverted : { false, true }) {
            auto image = make(inverted)->marginNoteImage();
            // Stops before a null image is dereferenced, and names the theme and time, which a
            // failure inside the loop would not show.
            ASSERT_NE(image, nullptr) << word << (inverted ? " night" : " day");
            // Green gives "KRMarginNoteGreen" by day and "KRMarginNoteGreen-Night" by night. The
            // first literal is made a std::string because two character pointers cannot be added.
            std::string expected = std::string("KRMarginNote") + word + (inverted ? "-Night" : "");
            EXPECT_EQ(image->name(), pf::String(expected));
        }
    }
    // The path is set through a static call and outlives this test, so the test manifest is taken
    // out again for the tests that follow.
    pf::ImageManifest::setPath(pf::String());
}

} // namespace
