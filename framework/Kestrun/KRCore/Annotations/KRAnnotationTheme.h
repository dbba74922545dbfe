#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <array>
#include <cstdint>
#include <memory>

// The day and night colours of one annotation style: the highlight over text, the note paper, the margin-note image
// and the note typography. Value objects made on demand: every lookup answers a new instance, and every colour is
// computed from invertedContent on each read.
class KRAnnotationTheme : public pf::Object {
public:
    virtual ~KRAnnotationTheme() = default;

    // A new instance of T (a subclass) with invertedContent set.
    template <class T> static std::shared_ptr<T> theme(bool inverted)
    {
        auto made = std::make_shared<T>();
        made->setInvertedContent(inverted);
        return made;
    }
    static std::shared_ptr<KRAnnotationTheme> greenTheme(bool inverted);
    static std::shared_ptr<KRAnnotationTheme> blueTheme(bool inverted);
    static std::shared_ptr<KRAnnotationTheme> yellowTheme(bool inverted);
    static std::shared_ptr<KRAnnotationTheme> pinkTheme(bool inverted);
    static std::shared_ptr<KRAnnotationTheme> purpleTheme(bool inverted);
    static std::shared_ptr<KRAnnotationTheme> underlineTheme(bool inverted);

    // Styles 1 to 5 (green, blue, yellow, pink, purple); null for any other.
    static std::shared_ptr<KRAnnotationTheme> themeForAnnotationStyle(int32_t style, bool invertedContent);
    // As above; only when that finds nothing and isUnderline is set, the underline theme.
    static std::shared_ptr<KRAnnotationTheme> themeForAnnotationStyle(
        int32_t style, bool invertedContent, bool isUnderline);
    // The first colour theme whose highlightBaseColor equals the colour exactly; null when none does.
    static std::shared_ptr<KRAnnotationTheme> themeForColor(const pf::Color&, bool invertedContent);

    virtual pf::Color highlightBaseColor() const { return pick(palette().highlightBase); }
    virtual pf::Color highlightStriationColor() const { return pick(palette().highlightStriation); }
    pf::Color noteBackgroundTopColor() const { return pick(palette().noteBackgroundTop); }
    pf::Color noteBackgroundBottomColor() const { return pick(palette().noteBackgroundBottom); }
    pf::Color noteOuterStrokeColor() const { return pick(palette().noteOuterStroke); }
    pf::Color noteInnerStrokeColor() const { return pick(palette().noteInnerStroke); }
    pf::Color noteLinesColor() const { return pick(palette().noteLines); }
    // The application image "KRMarginNote<colour word>", with "-Night" for night; null when the host lacks it.
    std::shared_ptr<pf::Image> marginNoteImage() const;
    double noteShadowRadius() const { return 23; }
    double noteShadowOpacity() const { return 0.3; }
    pf::Color noteShadowColor() const { return pf::Color::black(); }
    pf::Size noteShadowOffset() const { return { 0, 6 }; }
    pf::Font noteTextFont() const;
    pf::Color noteTextColor() const { return pf::Color::rgb(0.337, 0.506, 0.612); }
    pf::Color noteEditorTextColor() const { return m_invertedContent ? pf::Color::white() : pf::Color::black(); }

    virtual int32_t annotationStyle() const { return 1; }
    virtual bool isUnderline() const { return false; }
    bool invertedContent() const { return m_invertedContent; }
    void setInvertedContent(bool inverted) { m_invertedContent = inverted; }

protected:
    // Each colour as a day and night pair.
    struct Palette {
        using Pair = std::array<pf::Color, 2>;
        Pair noteBackgroundTop;
        Pair noteBackgroundBottom;
        Pair noteOuterStroke;
        Pair noteInnerStroke;
        Pair highlightBase;
        Pair highlightStriation;
        Pair noteLines { pf::Color::grey(0, 0.1), pf::Color::grey(1, 0.08) };
    };
    virtual const Palette& palette() const = 0;
    // The word that names the theme's images ("Green", "Underline").
    virtual const char* colorWord() const = 0;
    // Components given as n of 255.
    static pf::Color rgb255(double red, double green, double blue, double alpha = 1)
    {
        return pf::Color::rgb(red / 255, green / 255, blue / 255, alpha);
    }

private:
    const pf::Color& pick(const Palette::Pair& pair) const { return pair[m_invertedContent ? 1 : 0]; }

    bool m_invertedContent { false };
};
