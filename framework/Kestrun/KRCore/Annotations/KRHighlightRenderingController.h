#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRHighlight.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightLine.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightLineLayer.h"
#include "framework/Kestrun/KRCore/Annotations/KRNoCopyDictionary.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>

extern const double kKRHighlightRenderingControllerMaskInset; // 11
extern const double kKRHighlightRenderingControllerImageTopInset; // 1
extern const double kKRHighlightRenderingControllerImageBottomInset; // -4
// Every line layer keeps the line's raw currentLineRect of its last render under this key, as [x, y, width, height].
extern const char* const kKRHighlightLayerCurrentRectKey;

// The forward transform maps view coordinates onto the line's horizontal strip; the inverse undoes only the
// orientation part, not the move to the origin.
struct lineTransformInfo {
    pf::AffineTransform forward;
    pf::AffineTransform inverse;
};

// An instance keeps the highlights one view shows, each under a key (the data) of the caller's choosing, and one
// layer for every line of them: it renders the lines, re-renders or hides their layers when the geometry changes, and
// removes them when the highlight goes. The caller inserts the layers in the order of highlightLayers(). No lock: one
// thread at a time, normally the main thread.
//
// The class operations make the image of one highlighted line: a textured band (a nine-slice mask filled with the
// theme's base colour and a striation texture in its striation colour), or a hand-drawn underline. The variant of the
// artwork comes from a number seeded by the line's position, so a line keeps its look from one redraw to the next. The
// artwork is the host's images "KRHighlightMask…", "KRHighlightStriations…" and "KRUnderline-…"; a missing one draws
// nothing.
class KRHighlightRenderingController : public pf::Object {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    using DataHighlights = KRNoCopyDictionary<pf::Object, KRHighlight>;
    using LineLayers = KRNoCopyDictionary<KRHighlightLine, pf::Layer>;
    pf::String className() const override { return "KRHighlightRenderingController"; }

    std::shared_ptr<KRHighlight> highlightWithData(const pf::Object* data) const;
    // Stores the highlight under the data and renders each of its lines into a new line layer. A highlight it
    // replaces gives up its lines' entries; their layers stay wherever the caller put them.
    void addHighlight(const std::shared_ptr<KRHighlight>&, const pf::ObjectRef& data);
    // Takes the layers of the stored highlight's lines out of the map and out of their superlayers.
    void removeHighlightForData(const pf::Object* data);
    // Brings the highlight's line layers up to date: a line collapsed to the empty rectangle at the origin is
    // hidden, an unmoved one (within 0.01) is shown as it is unless forced, any other is rendered again.
    void updatedHighlight(const std::shared_ptr<KRHighlight>&, bool forceRerender);
    void updatedHighlight(const std::shared_ptr<KRHighlight>& highlight) { updatedHighlight(highlight, false); }
    // The stored highlights' line layers, highlights before underlines, each group oldest first.
    std::vector<std::shared_ptr<pf::Layer>> highlightLayers() const;
    // Stable: highlights of one kind and equal dates keep the order they came in.
    static std::vector<std::shared_ptr<KRHighlight>> p_orderHighlights(std::vector<std::shared_ptr<KRHighlight>>);
    pf::String annotationUuidForHighlightLayer(const pf::Layer*) const;
    void p_renderLine(const std::shared_ptr<KRHighlightLine>&, const KRHighlight&, const std::shared_ptr<pf::Layer>&);

    bool useSinglePassRender() const { return m_useSinglePassRender; }
    void setUseSinglePassRender(bool single) { m_useSinglePassRender = single; }
    bool canUseFilters() const { return m_canUseFilters; }
    void setCanUseFilters(bool can) { m_canUseFilters = can; }
    bool invertedContent() const { return m_invertedContent; }
    void setInvertedContent(bool inverted) { m_invertedContent = inverted; }
    bool isAddingHighlights() const { return m_addingHighlights; }
    void setAddingHighlights(bool adding) { m_addingHighlights = adding; }
    const DataHighlights& dataHighlights() const { return m_dataHighlights; }
    const LineLayers& lineLayers() const { return m_lineLayers; }

    static pf::EdgeInsets highlightInsets(bool isUnderline);
    static pf::EdgeInsets insetsForHighlight(const KRHighlight&);
    // Reversed for vertical text; the rectangle and the count are not used.
    static pf::EdgeInsets insetsForHighlight(const KRHighlight&, const pf::Rect& lineRect, int64_t numberOfLines);
    // The line's rectangles, inset unless they include the cap space.
    static pf::Rect p_currentLineRectForLine(const KRHighlightLine&, const KRHighlight&);
    static pf::Rect p_fullLineRectForLine(const KRHighlightLine&, const KRHighlight&);
    // 1 to count. Reseeds the process-wide random generator that random() draws from.
    static uint64_t p_variantForLine(const KRHighlightLine&, uint64_t count, bool isVertical);
    static pf::String p_highlightMaskFileForHighlightLine(const KRHighlightLine&, double width, bool isVertical);
    static pf::String p_striationFileForHighlightLine(const KRHighlightLine&, double width, bool isVertical);
    static pf::String p_underlineFileForHighlightLine(const KRHighlightLine&, bool invertedContent, bool isVertical);
    static lineTransformInfo p_transformInfoForRect(const pf::Rect&, int32_t direction);
    // The corners of the nine-slice mask over a strip, in points: half the strip, at most 30 wide and 6 high.
    static pf::Size maskCornerSize(pf::Size strip);

    static ImageRef p_maskImageForLine(const KRHighlightLine&, const KRHighlight&, const lineTransformInfo&);
    static void p_drawMaskImageForLine(
        const KRHighlightLine&, const KRHighlight&, const lineTransformInfo&, pf::GraphicsContext&);
    static ImageRef p_striationImageForLine(
        const KRHighlightLine&, const KRHighlight&, const ImageRef& baseMask, const lineTransformInfo&);
    static void p_maskToStriationImageForLine(
        const KRHighlightLine&, const KRHighlight&, const lineTransformInfo&, pf::GraphicsContext&);
    static ImageRef p_underlineImageForLine(const KRHighlightLine&, const KRHighlight&, bool invertedContent);
    static ImageRef p_highlightImageForLine(const KRHighlightLine&, const KRHighlight&, bool invertedContent);
    static ImageRef p_fastHighlightImageForLine(const KRHighlightLine&, const KRHighlight&, bool invertedContent);

    // The underline image for underlines, else the single- or several-pass band; `isVertical` is not consulted.
    static ImageRef imageForLine(
        const KRHighlightLine&, const KRHighlight&, bool invertedContent, bool isVertical, bool useSinglePass);
    static ImageRef imageForLine(
        const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent, bool isVertical)
    {
        return imageForLine(line, highlight, invertedContent, isVertical, false);
    }
    static ImageRef imageForLine(const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent)
    {
        return imageForLine(line, highlight, invertedContent, false);
    }

private:
    DataHighlights m_dataHighlights;
    LineLayers m_lineLayers;
    bool m_useSinglePassRender { false };
    bool m_canUseFilters { false };
    bool m_invertedContent { false };
    bool m_addingHighlights { false };
};
