/*
 * Makes the theme objects and chooses among them by style number or by colour. Each named maker
 * builds one subclass, and colorThemes lists the colour makers in style order, so both kinds of
 * lookup use the same table. The underline theme is outside the table and is reached only through
 * its maker or the underline fallback.
 */
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeBlue.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeGreen.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemePink.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemePurple.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeUnderline.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationThemeYellow.h"
#include "framework/Utilities/GVPlatform.h"

#include <array>

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::greenTheme(bool inverted)
{
    return theme<KRAnnotationThemeGreen>(inverted);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::blueTheme(bool inverted)
{
    return theme<KRAnnotationThemeBlue>(inverted);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::yellowTheme(bool inverted)
{
    return theme<KRAnnotationThemeYellow>(inverted);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::pinkTheme(bool inverted)
{
    return theme<KRAnnotationThemePink>(inverted);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::purpleTheme(bool inverted)
{
    return theme<KRAnnotationThemePurple>(inverted);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::underlineTheme(bool inverted)
{
    return theme<KRAnnotationThemeUnderline>(inverted);
}

namespace {

using ThemeMaker = std::shared_ptr<KRAnnotationTheme> (*)(bool);

// In style order: index style - 1.
constexpr std::array<ThemeMaker, 5> colorThemes { &KRAnnotationTheme::greenTheme, &KRAnnotationTheme::blueTheme,
    &KRAnnotationTheme::yellowTheme, &KRAnnotationTheme::pinkTheme, &KRAnnotationTheme::purpleTheme };

} // namespace

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::themeForAnnotationStyle(int32_t style, bool invertedContent)
{
    // Style 3 takes index 2, the yellow theme; 0, -1 and 6 give null. The upper bound follows the
    // table's length.
    if (style < 1 || style > static_cast<int32_t>(colorThemes.size()))
        return nullptr;
    return colorThemes[static_cast<size_t>(style - 1)](invertedContent);
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::themeForAnnotationStyle(
    int32_t style, bool invertedContent, bool isUnderline)
{
    // The style wins over the flag: style 2 with isUnderline gives blue, style 0 with it gives the
    // underline theme.
    auto found = themeForAnnotationStyle(style, invertedContent);
    if (!found && isUnderline)
        return underlineTheme(invertedContent);
    return found;
}

std::shared_ptr<KRAnnotationTheme> KRAnnotationTheme::themeForColor(const pf::Color& color, bool invertedContent)
{
    for (ThemeMaker make : colorThemes) {
        // Candidates are made in the wanted mode, so with invertedContent set the colour is
        // compared with night colours only.
        auto candidate = make(invertedContent);
        if (candidate->highlightBaseColor() == color)
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<pf::Image> KRAnnotationTheme::marginNoteImage() const
{
    // Day green asks for "KRMarginNoteGreen", night green for "KRMarginNoteGreen-Night", so a
    // changed colour word needs images of the new name.
    pf::String name = pf::String("KRMarginNote") + pf::String(colorWord());
    if (m_invertedContent)
        name = name + pf::String("-Night");
    return pf::Image::named(name);
}

pf::Font KRAnnotationTheme::noteTextFont() const
{
    // Name and size change together, so code that measures note text has to take the font from
    // here rather than assume a size.
    if (isRel0403OrLater())
        return pf::Font::withName("Noteworthy-Bold", 16);
    return pf::Font::withName("MarkerFelt-Thin", 17);
}
