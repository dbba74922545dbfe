#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightRenderingController.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightedTextLabelTextView.h"
#include "framework/Themes/GVTheme.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextFrame.h"
#include "platform/text/AttributedString.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

// An annotation in a list: a few lines of its text, the last one cut short with the host's ellipsis, with the
// highlighted words marked as on the page by the line layers of the label's own rendering controller, which sit
// beneath the text. Colours come from the GVTheme (content background and text). Every draw of the text builds
// the highlight anew.
//
// With the asynchronous flag the layers are rendered on the high-priority global queue and inserted from the main
// queue while the label is still alive and in a window; the label must not draw again nor change its annotation
// until they are in (the rendering controller has no lock). Otherwise main thread only. Make labels with create().
class KRHighlightedTextLabel : public pf::View, public KRHighlightedTextLabelTextViewDelegate {
public:
    static constexpr const char* className_ = "KRHighlightedTextLabel";
    static void registerClass();

    static std::shared_ptr<KRHighlightedTextLabel> create(
        const pf::Rect& frame = {}, bool generateHighlightAsynchronously = false);
    KRHighlightedTextLabel(const pf::Rect& frame, bool generateHighlightAsynchronously);

    const std::shared_ptr<KRAnnotationProtocol>& annotation() const { return m_annotation; }
    void setAnnotation(const std::shared_ptr<KRAnnotationProtocol>&);
    int64_t numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int64_t lines) { m_numberOfLines = lines; }
    // Kept for the caller; the drawing does not read it.
    double fullLineWidth() const { return m_fullLineWidth; }
    void setFullLineWidth(double width) { m_fullLineWidth = width; }
    // The system font at 14 points until set.
    pf::Font font() const { return m_font.value_or(pf::Font::systemFont(14)); }
    void setFont(std::optional<pf::Font> font) { m_font = std::move(font); }
    const std::shared_ptr<GVTheme>& theme() const { return m_theme; }
    void setTheme(const std::shared_ptr<GVTheme>&);
    bool generatesHighlightAsynchronously() const { return m_asynchronous; }
    bool useOldUnderlineMetrics() const { return m_useOldUnderlineMetrics; }
    void setUseOldUnderlineMetrics(bool old) { m_useOldUnderlineMetrics = old; }
    const std::shared_ptr<KRHighlightRenderingController>& renderingController() const { return m_renderingController; }
    const std::shared_ptr<KRHighlightedTextLabelTextView>& textView() const { return m_textView; }

    // The theme's content text colour, else black.
    pf::Color textColor() const;
    void clearHighlights();

    void setFrame(const pf::Rect&) override;
    void layoutSubviews() override;
    pf::Size sizeThatFits(pf::Size) override;
    void drawLabelInRect(const pf::Rect&) override;

    // 45 characters to a line, whatever the annotation and size.
    static int64_t possibleLineLengthForAnnotation(const std::shared_ptr<KRAnnotationProtocol>&, pf::Size)
    {
        return 45;
    }
    // Every run of carriage returns and line feeds becomes one line feed.
    static void collapseNewlinesForMutableAttributedString(pf::MutableAttributedString&);
    // The size a label needs for the annotation: at most `numberOfLines` lines of the width, zero without text.
    static pf::Size sizeForAnnotation(
        const std::shared_ptr<KRAnnotationProtocol>&, const pf::Font&, double width, int64_t numberOfLines);

    // The box of a line's highlighted words, in the line box's space (y up); empty when no run is marked. A line
    // that is a single marked run is marked across its whole typographic width.
    static pf::Rect highlightBoxForLine(const pf::TextLine&, const pf::Rect& lineBox);

    pf::String className() const override { return className_; }

private:
    // What the highlight is stored under: the annotation's uuid, as an object the controller can key by.
    class HighlightKey : public pf::Object {
    public:
        explicit HighlightKey(pf::String uuid)
            : uuid(std::move(uuid))
        {
        }
        pf::String className() const override { return "KRHighlightedTextLabelHighlightKey"; }
        const pf::String uuid;
    };
    void removeStoredHighlight();
    void insertHighlightLayers(const std::vector<std::shared_ptr<pf::Layer>>&);

    std::shared_ptr<KRHighlightedTextLabelTextView> m_textView;
    std::shared_ptr<KRAnnotationProtocol> m_annotation;
    int64_t m_numberOfLines { 2 };
    double m_fullLineWidth { std::numeric_limits<double>::max() };
    std::optional<pf::Font> m_font;
    std::shared_ptr<GVTheme> m_theme;
    bool m_asynchronous;
    bool m_useOldUnderlineMetrics { false };
    std::shared_ptr<KRHighlightRenderingController> m_renderingController;
    std::shared_ptr<HighlightKey> m_highlightKey;
};
