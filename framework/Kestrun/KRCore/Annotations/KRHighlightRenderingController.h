#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRHighlight.h"
#include "framework/Kestrun/KRCore/Annotations/KRHighlightLine.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"

#include <cstdint>
#include <memory>

extern const double kKRHighlightRenderingControllerMaskInset; // 11
extern const double kKRHighlightRenderingControllerImageTopInset; // 1
extern const double kKRHighlightRenderingControllerImageBottomInset; // -4

// The forward transform maps view coordinates onto the line's horizontal strip; the inverse undoes only the
// orientation part, not the move to the origin.
struct lineTransformInfo {
    pf::AffineTransform forward;
    pf::AffineTransform inverse;
};

// Makes the image of one highlighted line: a textured band (a nine-slice mask filled with the theme's base colour
// and a striation texture in its striation colour), or a hand-drawn underline. The variant of the artwork comes
// from a number seeded by the line's position, so a line keeps its look from one redraw to the next. The artwork is
// the host's images "KRHighlightMask…", "KRHighlightStriations…" and "KRUnderline-…"; a missing one draws nothing.
class KRHighlightRenderingController : public pf::Object {
public:
    using ImageRef = std::shared_ptr<pf::Image>;
    pf::String className() const override { return "KRHighlightRenderingController"; }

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
};
