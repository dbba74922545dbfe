/*
 * Turns highlights into layers, one for a line of text. addHighlight and updatedHighlight call
 * p_renderLine, which has imageForLine draw an underline or a band and puts the picture into the
 * line's layer. A band is a nine-part mask filled with the base colour and overlaid with
 * striations. Drawing happens in strip space, where the text runs along x whatever its direction
 * on screen. Two tables hold the state: m_dataHighlights leads from data to highlight,
 * m_lineLayers from line to layer. A highlight must be added before highlightLayers or
 * annotationUuidForHighlightLayer can find it.
 */
#include "framework/Kestrun/KRCore/Annotations/KRHighlightRenderingController.h"

#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

// Insets shrink a rectangle when positive and grow it when negative. The mask inset is negated
// before use, so a band reaches 11 points past the text at both ends.
const double kKRHighlightRenderingControllerMaskInset = 11.0;
const double kKRHighlightRenderingControllerImageTopInset = 1.0;
// Negative, so the image reaches 4 points below the line.
const double kKRHighlightRenderingControllerImageBottomInset = -4.0;

namespace {

// Variants are numbered from 1 and end up in image names. A higher count needs a mask and a
// striation image in each of the three size classes for every new number.
constexpr uint64_t bandVariants = 4;
constexpr uint64_t underlineVariants = 3;

// The seed is the sum of two coordinates; out-of-range sums and NaN must not reach the integer conversion.
int32_t clampedSeed(double value)
{
    // Cuts toward zero, so 153.7 gives 153 and -3.7 gives -3. NaN passes through trunc and is
    // caught next, because clamp would not stop it.
    double truncated = std::trunc(value);
    if (std::isnan(truncated))
        return 0;
    return static_cast<int32_t>(std::clamp(truncated, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// Picks the image family by strip width, margins included: 222 gives "_442", and anything above
// 442 gets no suffix. Both limits belong to the smaller class.
const char* sizeClass(double width)
{
    if (width <= 100)
        return "_100";
    if (width <= 442)
        return "_442";
    return "";
}

// Clips later drawing to the bitmap drawn upright over the rect of a top-left (flipped) user space.
void clipToUprightMask(pf::GraphicsContext& context, const pf::Rect& rect, const pf::BitmapImage& mask)
{
    // Only the matrix is put back at the end. A saveGState and restoreGState pair would also drop
    // the clip, which is the purpose of the call.
    pf::AffineTransform saved = context.ctm();
    context.translate(rect.origin.x, rect.maxY());
    context.scale(1, -1);
    context.clipToMask(pf::Rect(0, 0, rect.size.width, rect.size.height), mask);
    context.setCTM(saved);
}

std::shared_ptr<KRAnnotationTheme> themeOf(const KRHighlight& highlight, bool invertedContent)
{
    // A highlight without an annotation counts as style 0.
    int32_t style = highlight.annotation() ? highlight.annotation()->annotationStyle() : 0;
    return KRAnnotationTheme::themeForAnnotationStyle(style, invertedContent);
}

// The line's own image drawn over the band, placed by the insets in y-up space as the text it stands for.
void drawMultiplyImage(pf::GraphicsContext& context, const KRHighlightLine& line, const KRHighlight& highlight,
    bool invertedContent, double height)
{
    if (!line.multiplyImage())
        return;
    context.setBlendMode(invertedContent ? pf::BlendMode::Screen : pf::BlendMode::Multiply);
    pf::EdgeInsets insets = KRHighlightRenderingController::insetsForHighlight(highlight);
    // The left inset of a band is -11, so the image starts 11 points in, behind the margin. With
    // includesCapSpace the rectangle has its margins already and the image starts at 0.
    pf::Point at = line.includesCapSpace() ? pf::Point(0, 0) : pf::Point(-insets.left, -insets.top);
    pf::AffineTransform saved = context.ctm();
    context.translate(0, height);
    context.scale(1, -1);
    context.drawImage(pf::Rect(at, line.currentLineRect().size), *line.multiplyImage());
    context.setCTM(saved);
}

// The band's two fills share everything but the colour; a style without a theme gets no fill.
void fillBand(
    pf::GraphicsContext& context, const std::shared_ptr<KRAnnotationTheme>& theme, bool striation, const pf::Rect& band)
{
    if (!theme)
        return;
    context.setFillColor(striation ? theme->highlightStriationColor() : theme->highlightBaseColor());
    context.fillRect(band);
}

// Ends a band: the line's own image over it, then the context's image.
std::shared_ptr<pf::Image> finishBand(pf::GraphicsContext& context, const KRHighlightLine& line,
    const KRHighlight& highlight, bool invertedContent, double height)
{
    // Matches the saveGState of the two band methods. It has to come before the line's image is
    // drawn, or the band's clip and alpha would apply to that image as well.
    context.restoreGState();
    drawMultiplyImage(context, line, highlight, invertedContent, height);
    auto image = pf::ImageContext::image();
    // The image is taken before the context ends; the caller must not use the context afterwards.
    pf::ImageContext::end();
    return image;
}

// Where the striation texture goes in the strip: anchored at the start of the full line, moved left only when it
// would not reach the line's end.
pf::Rect striationPlacement(const pf::Rect& strip, const pf::Rect& fullStrip, const pf::Image& striation)
{
    // The strip starts at about x = 0. With a strip of 222 and a texture of 442, a full line
    // starting at -40 puts the texture at -40. One starting at -300 would end at 142, so 222 - 442
    // = -220 is used.
    double width = striation.size().width;
    return pf::Rect(std::fmax(fullStrip.minX(), strip.size.width - width), fullStrip.minY(), width, strip.size.height);
}

} // namespace

// Underlines have no end margins; bands grow by 11 on the left and on the right.
pf::EdgeInsets KRHighlightRenderingController::highlightInsets(bool isUnderline)
{
    if (isUnderline)
        return {};
    return { 0, -kKRHighlightRenderingControllerMaskInset, 0, -kKRHighlightRenderingControllerMaskInset };
}

// Gives top 1, left -11, bottom -4, right -11 for a band, and 1, 0, -4, 0 for an underline.
pf::EdgeInsets KRHighlightRenderingController::insetsForHighlight(const KRHighlight& highlight)
{
    pf::EdgeInsets insets = highlightInsets(highlight.isUnderline());
    insets.top += kKRHighlightRenderingControllerImageTopInset;
    insets.bottom += kKRHighlightRenderingControllerImageBottomInset;
    return insets;
}

pf::EdgeInsets KRHighlightRenderingController::insetsForHighlight(
    const KRHighlight& highlight, const pf::Rect&, int64_t)
{
    pf::EdgeInsets insets = insetsForHighlight(highlight);
    if (!highlight.vertical())
        return insets;
    // Reverses the four values, so a band's 1, -11, -4, -11 becomes -11, -4, -11, 1: the end
    // margins move to the top and bottom of the vertical line.
    return { insets.right, insets.bottom, insets.left, insets.top };
}

// A band line at (100, 50) of 200 by 20 becomes (89, 51) of 222 by 23. When the line includes its
// margins the rectangle is used as it is, so they aren't added twice.
pf::Rect KRHighlightRenderingController::p_currentLineRectForLine(
    const KRHighlightLine& line, const KRHighlight& highlight)
{
    return line.includesCapSpace() ? line.currentLineRect()
                                   : pf::insetRect(line.currentLineRect(), insetsForHighlight(highlight));
}

// Must adjust in the same way as the current rectangle: the distance between the two starts places
// the mask and the striations along the line.
pf::Rect KRHighlightRenderingController::p_fullLineRectForLine(
    const KRHighlightLine& line, const KRHighlight& highlight)
{
    return line.includesCapSpace() ? line.fullLineRect()
                                   : pf::insetRect(line.fullLineRect(), insetsForHighlight(highlight));
}

// Picks an image number from 1 to count that stays the same each time the line is drawn. Mask and
// striation names pass the same count and so get matching numbers.
uint64_t KRHighlightRenderingController::p_variantForLine(const KRHighlightLine& line, uint64_t count, bool isVertical)
{
    // Needs a count above 1, or image 2 would not exist.
    if (count > 1 && line.isSingleWord())
        return 2;
    // Guards the remainder below against division by zero.
    if (count == 0)
        return 1;
    // For horizontal text this is the current y plus the full line's x. The start and length of
    // the highlighted part along the line don't enter, so a growing highlight keeps its look.
    double a = isVertical ? line.currentLineRect().minX() : line.currentLineRect().minY();
    double b = isVertical ? line.fullLineRect().minY() : line.fullLineRect().minX();
    ::srandom(static_cast<unsigned>(clampedSeed(a + b)));
    // The generator is shared by the whole process, so the seed must be set right before this
    // draw. A draw of 7 with a count of 4 gives 3 + 1 = 4.
    return static_cast<uint64_t>(::random()) % count + 1;
}

// A width of 222 with variant 3 gives "KRHighlightMask_442-3"; a width of 600 gives
// "KRHighlightMask-3".
pf::String KRHighlightRenderingController::p_highlightMaskFileForHighlightLine(
    const KRHighlightLine& line, double width, bool isVertical)
{
    return pf::format("KRHighlightMask%s-%lu", sizeClass(width),
        static_cast<unsigned long>(p_variantForLine(line, bandVariants, isVertical)));
}

// Takes the same strip width as the mask name, so that both images come from the same size class.
pf::String KRHighlightRenderingController::p_striationFileForHighlightLine(
    const KRHighlightLine& line, double width, bool isVertical)
{
    return pf::format("KRHighlightStriations%s-%lu", sizeClass(width),
        static_cast<unsigned long>(p_variantForLine(line, bandVariants, isVertical)));
}

// Underlines have no size classes; one image is stretched to the line. Variant 2 at night gives
// "KRUnderline-2-Night".
pf::String KRHighlightRenderingController::p_underlineFileForHighlightLine(
    const KRHighlightLine& line, bool invertedContent, bool isVertical)
{
    return pf::format("KRUnderline-%lu%s",
        static_cast<unsigned long>(p_variantForLine(line, underlineVariants, isVertical)),
        invertedContent ? "-Night" : "");
}

// Builds the way into strip space and back. For direction 1 or 2 a rectangle 20 wide and 200 tall
// becomes a strip 200 long and 20 high at the origin; direction 0 only moves it there.
lineTransformInfo KRHighlightRenderingController::p_transformInfoForRect(const pf::Rect& rect, int32_t direction)
{
    double w = rect.size.width;
    pf::AffineTransform orientation;
    // Must be set up before the turn: it flips the finished strip across its middle, whose height
    // is the rectangle's width w.
    if (direction == 2)
        orientation = orientation.translated(0, w / 2).scaled(1, -1).translated(0, -w / 2);
    if (direction == 1 || direction == 2)
        orientation = orientation.rotated(-std::numbers::pi / 2).translated(-w, 0);
    lineTransformInfo info;
    info.forward = pf::AffineTransform::makeTranslation(-rect.origin.x, -rect.origin.y).concatenating(orientation);
    // Leaves the translation out on purpose of its use: drawing goes into an image whose origin is
    // the rectangle's corner, not into the view.
    info.inverse = orientation.inverted();
    return info;
}

// Corners are 30 by 6 points at most and never more than half the strip, so opposite ones can't
// overlap: 222 by 23 gives 30 by 6, while 41 by 9 gives 20 by 4.
pf::Size KRHighlightRenderingController::maskCornerSize(pf::Size strip)
{
    return { std::fmin(std::floor(strip.width / 2), 30), std::fmin(std::floor(strip.height / 2), 6) };
}

// Draws the mask in nine parts so that the ends and edges keep their shape while the middle
// stretches. Source rectangles are in mask pixels, targets in points of strip space.
void KRHighlightRenderingController::p_drawMaskImageForLine(const KRHighlightLine& line, const KRHighlight& highlight,
    const lineTransformInfo& info, pf::GraphicsContext& context)
{
    pf::Rect strip = info.forward.apply(p_currentLineRectForLine(line, highlight));
    double fullStart = info.forward.apply(p_fullLineRectForLine(line, highlight)).minX();
    double W = strip.size.width, H = strip.size.height;
    // Without a mask image nothing is drawn. The single-pass band then stays empty, because its
    // fills only colour what is already there.
    auto mask = pf::Image::named(p_highlightMaskFileForHighlightLine(line, W, highlight.vertical()));
    if (!mask || !mask->bitmap())
        return;
    double s = mask->scale();
    double pw = static_cast<double>(mask->bitmap()->width()), ph = static_cast<double>(mask->bitmap()->height());
    pf::Size corner = maskCornerSize(strip.size);
    double cw = s * corner.width, ch = s * corner.height;
    // Pixels left between the corners. Zero means there is no middle part, and the pieces that
    // need one are skipped below.
    double mh = std::fmax(static_cast<float>(ph - 2 * ch), 0.0f);
    double mw = std::fmax(static_cast<float>(std::fmin(W * s, pw) - 2 * cw), 0.0f);
    // The middle column follows the segment's place in its line, but never starts on a corner or leaves the mask.
    double u = cw + std::fmin((strip.minX() - fullStart) * s, pw - W * s);
    // The inner fmax keeps the upper bound from falling below the lower one, which std::clamp
    // doesn't allow. A strip wider than the mask makes u too small, and it is raised to cw.
    u = std::clamp(u, cw, std::fmax(cw, pw - cw - mw));
    double c = cw / s, v = ch / s;

    const pf::BitmapImage& pixels = *mask->bitmap();
    auto piece = [&](const pf::Rect& from, const pf::Rect& to) {
        // A piece that can't be cut is left out and the others are still drawn.
        if (auto cut = pixels.crop(from))
            context.drawImageFlipped(to, *cut);
    };
    context.saveGState();
    // The pieces are laid out along the strip; this turns them to the line's direction on screen.
    context.concatCTM(info.inverse);
    piece({ 0, 0, cw, ch }, { 0, 0, c, v });
    piece({ pw - cw, 0, cw, ch }, { W - c, 0, c, v });
    piece({ 0, ph - ch, cw, ch }, { 0, H - v, c, v });
    piece({ pw - cw, ph - ch, cw, ch }, { W - c, H - v, c, v });
    if (mh > 0) {
        piece({ 0, ch, cw, mh }, { 0, v, c, H - 2 * v });
        piece({ pw - cw, ch, cw, mh }, { W - c, v, c, H - 2 * v });
    }
    // The top and bottom edges and the centre share the column at u, so the mask's pattern runs
    // through them without a break.
    if (mw > 0) {
        piece({ u, 0, mw, ch }, { c, 0, W - 2 * c, v });
        piece({ u, ph - ch, mw, ch }, { c, H - v, W - 2 * c, v });
        if (mh > 0)
            piece({ u, ch, mw, mh }, { c, v, W - 2 * c, H - 2 * v });
    }
    context.restoreGState();
}

// Draws the mask into an image of its own for the two-pass band, at the mask's scale when there is
// one. Null means that no image context could be opened.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::p_maskImageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, const lineTransformInfo& info)
{
    pf::Rect cur = p_currentLineRectForLine(line, highlight);
    double width = info.forward.apply(cur).size.width;
    auto mask = pf::Image::named(p_highlightMaskFileForHighlightLine(line, width, highlight.vertical()));
    if (!pf::ImageContext::begin(cur.size, false, mask ? mask->scale() : 0))
        return nullptr;
    p_drawMaskImageForLine(line, highlight, info, *pf::ImageContext::current());
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// Draws the striations, already cut to the band's shape, in the orientation of the line on screen.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::p_striationImageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, const ImageRef& baseMask, const lineTransformInfo& info)
{
    pf::Rect cur = p_currentLineRectForLine(line, highlight);
    pf::Rect strip = info.forward.apply(cur);
    pf::Rect fullStrip = info.forward.apply(p_fullLineRectForLine(line, highlight));
    if (!pf::ImageContext::begin(cur.size, false, 0))
        return nullptr;
    pf::GraphicsContext& context = *pf::ImageContext::current();
    // Clips before the matrix changes, because the mask image is already turned to the screen
    // direction. Without a mask the striations cover the whole rectangle.
    if (baseMask && baseMask->bitmap())
        clipToUprightMask(context, pf::Rect(0, 0, cur.size.width, cur.size.height), *baseMask->bitmap());
    context.setInterpolationQuality(pf::InterpolationQuality::Low);
    context.concatCTM(info.inverse);
    if (auto striation
        = pf::Image::named(p_striationFileForHighlightLine(line, strip.size.width, highlight.vertical())))
        striation->drawInRect(striationPlacement(strip, fullStrip, *striation));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// The single-pass counterpart of the striation image: instead of drawing the texture it leaves a
// clip behind, which the caller's striation fill then goes through.
void KRHighlightRenderingController::p_maskToStriationImageForLine(const KRHighlightLine& line,
    const KRHighlight& highlight, const lineTransformInfo& info, pf::GraphicsContext& context)
{
    context.setInterpolationQuality(pf::InterpolationQuality::Low);
    pf::Rect cur = p_currentLineRectForLine(line, highlight).integral();
    pf::Rect strip = info.forward.apply(cur);
    pf::Rect fullStrip = info.forward.apply(p_fullLineRectForLine(line, highlight));
    pf::AffineTransform saved = context.ctm();
    context.concatCTM(info.inverse);
    auto striation = pf::Image::named(p_striationFileForHighlightLine(line, strip.size.width, highlight.vertical()));
    // With no texture there is no clip, and the striation colour fills the whole band.
    if (striation && striation->bitmap())
        clipToUprightMask(context, striationPlacement(strip, fullStrip, *striation), *striation->bitmap());
    // The clip outlives this reset and lasts until finishBand restores the graphics state.
    context.setCTM(saved);
    context.setInterpolationQuality(pf::InterpolationQuality::Default);
}

// Two-pass band: makes the mask and the striations as separate images, then fills the base colour
// through the first and the striation colour through both.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::p_highlightImageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent)
{
    // Rounded outward to whole points: x 89.4 with width 222 ends at 311.4 and becomes 89 to 312,
    // a width of 223.
    pf::Rect c = p_currentLineRectForLine(line, highlight).integral();
    double w = c.size.width, h = c.size.height;
    lineTransformInfo info = p_transformInfoForRect(c, line.underlineDirection());
    // Both helpers open and end their own image context, so they run before this method opens its
    // canvas. The mask comes first because the striations are clipped to it.
    auto mask = p_maskImageForLine(line, highlight, info);
    auto striation = p_striationImageForLine(line, highlight, mask, info);
    if (!pf::ImageContext::begin(c.size, false, 0))
        return nullptr;
    pf::GraphicsContext& context = *pf::ImageContext::current();
    auto theme = themeOf(highlight, invertedContent);
    context.saveGState();
    if (invertedContent)
        context.setAlpha(0.8);
    // Copy replaces the base instead of covering it. At night two normal fills of 0.8 would add up
    // to 1 - 0.2 * 0.2 = 0.96; with copy the striations stay at 0.8.
    context.setBlendMode(pf::BlendMode::Copy);
    if (mask && mask->bitmap())
        clipToUprightMask(context, pf::Rect(0, 0, w, h), *mask->bitmap());
    fillBand(context, theme, false, pf::Rect(0, 0, w, h));
    // Clips add up, so the striation fill is held inside the mask as well.
    if (striation && striation->bitmap())
        clipToUprightMask(context, pf::Rect(0, 0, w, h), *striation->bitmap());
    fillBand(context, theme, true, pf::Rect(0, 0, w, h));
    return finishBand(context, line, highlight, invertedContent, h);
}

// Single-pass band: needs one canvas instead of three, by drawing the mask itself and then
// recolouring its pixels.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::p_fastHighlightImageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent)
{
    pf::Rect c = p_currentLineRectForLine(line, highlight).integral();
    double w = c.size.width, h = c.size.height;
    lineTransformInfo info = p_transformInfoForRect(c, line.underlineDirection());
    if (!pf::ImageContext::begin(c.size, false, 0))
        return nullptr;
    pf::GraphicsContext& context = *pf::ImageContext::current();
    auto theme = themeOf(highlight, invertedContent);
    context.saveGState();
    // Must come before alpha and blend mode are set, since the fills take their shape from the
    // opacity drawn here.
    p_drawMaskImageForLine(line, highlight, info, context);
    if (invertedContent)
        context.setAlpha(0.8);
    // Source-in keeps the new colour only where the canvas is opaque, multiplied by the opacity
    // found there.
    context.setBlendMode(pf::BlendMode::SourceIn);
    fillBand(context, theme, false, pf::Rect(0, 0, w, h));
    p_maskToStriationImageForLine(line, highlight, info, context);
    // The base fill has already brought the canvas down to 0.8. Source-in multiplies by that, so
    // an alpha of 1 keeps 0.8, while 0.8 again would give 0.64.
    if (invertedContent)
        context.setAlpha(1);
    fillBand(context, theme, true, pf::Rect(0, 0, w, h));
    return finishBand(context, line, highlight, invertedContent, h);
}

// Draws the underline image across the full line, while the canvas shows just the highlighted
// part. Neighbouring segments of one line therefore continue the same stroke.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::p_underlineImageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent)
{
    pf::EdgeInsets insets = insetsForHighlight(highlight);
    pf::Rect cur = pf::insetRect(line.currentLineRect(), insets);
    pf::Rect full = pf::insetRect(line.fullLineRect(), insets);
    lineTransformInfo info = p_transformInfoForRect(cur, line.underlineDirection());
    pf::Rect strip = info.forward.apply(cur);
    pf::Rect fullStrip = info.forward.apply(full);
    auto underline = pf::Image::named(p_underlineFileForHighlightLine(line, invertedContent, highlight.vertical()));
    // Without an image the height is 0 and the scale 1, and the result is a cleared picture rather
    // than null.
    double k = underline ? underline->size().height : 0;
    double s = underline ? underline->scale() : 1;
    // Turned text has its underline along the strip's bottom edge. For horizontal text the
    // position moves into the strip: 66 with the rectangle's top at 51 gives 15, plus 2 is 17.
    double y = line.underlineDirection() != 0 ? strip.size.height - k
                                              : info.forward.apply(pf::Point(0, line.underlinePosition())).y + 2;
    // Snaps to whole image pixels to keep the stroke sharp: at scale 2, 17.3 becomes 35 / 2 =
    // 17.5.
    double x = std::round(static_cast<float>(fullStrip.minX() * s)) / s;
    y = std::round(static_cast<float>(y * s)) / s;
    // Makes room for a stroke below the strip: y = 23 and k = 4 need 27 where the strip is 23
    // high.
    double bottom = std::fmax(strip.size.height, y + k);
    const pf::AffineTransform& m = info.inverse;
    // Turns the strip's size back to screen directions. A quarter turn makes 200 by 27 into 27 by
    // 200, and fabs removes the signs the turn brings in.
    pf::Size size(std::fabs(strip.size.width * m.a + bottom * m.c), std::fabs(strip.size.width * m.b + bottom * m.d));
    if (!pf::ImageContext::begin(size, false, 0))
        return nullptr;
    pf::GraphicsContext& context = *pf::ImageContext::current();
    context.clearRect(pf::Rect(0, 0, size.width, size.height));
    context.concatCTM(info.inverse);
    if (underline)
        underline->drawInRect(pf::Rect(x, y, fullStrip.size.width, k), pf::BlendMode::Copy, 1);
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// Underlines must branch off first: the band methods ask the theme for highlight colours, which
// the underline theme refuses with an exception. The single-pass choice affects bands only.
KRHighlightRenderingController::ImageRef KRHighlightRenderingController::imageForLine(
    const KRHighlightLine& line, const KRHighlight& highlight, bool invertedContent, bool, bool useSinglePass)
{
    if (highlight.isUnderline())
        return p_underlineImageForLine(line, highlight, invertedContent);
    if (useSinglePass)
        return p_fastHighlightImageForLine(line, highlight, invertedContent);
    return p_highlightImageForLine(line, highlight, invertedContent);
}

// Under this key a layer keeps the rectangle it was last rendered for; p_renderLine writes it and
// updatedHighlight reads it.
const char* const kKRHighlightLayerCurrentRectKey = "kKRHighlightLayerCurrentRectKey";

namespace {

// The order x, y, width, height must match unboxedRect.
pf::Value boxedRect(const pf::Rect& rect)
{
    return pf::Array { rect.origin.x, rect.origin.y, rect.size.width, rect.size.height };
}

std::optional<pf::Rect> unboxedRect(const pf::Value& value)
{
    const pf::Array& parts = value.arrayValue();
    // Any other length counts as no stored rectangle, and updatedHighlight then renders the line
    // again.
    if (parts.size() != 4)
        return std::nullopt;
    return pf::Rect(parts[0].doubleValue(), parts[1].doubleValue(), parts[2].doubleValue(), parts[3].doubleValue());
}

// Differences up to about 0.01 count as equal: 200.005 matches 200, 200.02 doesn't. Small steps
// still add up to a redraw, since the comparison is with the last rendered rectangle.
bool nearlyEqual(const pf::Rect& a, const pf::Rect& b)
{
    return std::fabs(a.origin.x - b.origin.x) <= 0.01 && std::fabs(a.origin.y - b.origin.y) <= 0.01
        && std::fabs(a.size.width - b.size.width) <= 0.01 && std::fabs(a.size.height - b.size.height) <= 0.01;
}

// Changes a layer without implicit animations.
template <typename Change> void withoutActions(const Change& change)
{
    pf::Transaction::begin();
    pf::Transaction::setDisableActions(true);
    change();
    pf::Transaction::commit();
}

} // namespace

std::shared_ptr<KRHighlight> KRHighlightRenderingController::highlightWithData(const pf::Object* data) const
{
    return m_dataHighlights.objectForKey(data);
}

// Stores the highlight under its data and renders every line into a new layer. The highlight must
// not be null.
void KRHighlightRenderingController::addHighlight(
    const std::shared_ptr<KRHighlight>& highlight, const pf::ObjectRef& data)
{
    // Old lines are forgotten before the new ones are rendered. In the other order, a line shared
    // by both highlights would lose its new layer.
    if (auto replaced = m_dataHighlights.objectForKey(data.get())) {
        for (const auto& line : replaced->lines())
            m_lineLayers.removeObjectForKey(line.get());
    }
    m_dataHighlights.setObject(highlight, data);
    for (const auto& line : highlight->lines())
        p_renderLine(line, *highlight, KRHighlightLineLayer::layer());
}

// Takes the layers out of both the table and the layer tree; unknown data changes nothing. Layers
// are found through the lines the highlight holds now.
void KRHighlightRenderingController::removeHighlightForData(const pf::Object* data)
{
    auto highlight = m_dataHighlights.objectForKey(data);
    if (!highlight)
        return;
    for (const auto& line : highlight->lines()) {
        if (auto layer = m_lineLayers.objectForKey(line.get())) {
            m_lineLayers.removeObjectForKey(line.get());
            layer->removeFromSuperlayer();
        }
    }
    m_dataHighlights.removeObjectForKey(data);
}

// Does the least work each line needs: a new layer, hiding, showing again or a redraw into the
// existing layer. It doesn't store the highlight under any data; addHighlight does that.
void KRHighlightRenderingController::updatedHighlight(const std::shared_ptr<KRHighlight>& highlight, bool forceRerender)
{
    if (!highlight)
        return;
    for (const auto& line : highlight->lines()) {
        auto layer = m_lineLayers.objectForKey(line.get());
        if (!layer) {
            p_renderLine(line, *highlight, KRHighlightLineLayer::layer());
            continue;
        }
        const pf::Rect& current = line->currentLineRect();
        // An empty rectangle means the line has nothing to show. This is tested before
        // forceRerender, so a forced update doesn't draw such a line either.
        if (nearlyEqual(current, pf::Rect())) {
            withoutActions([&] { layer->setHidden(true); });
            continue;
        }
        auto stored = unboxedRect(layer->valueForKey(kKRHighlightLayerCurrentRectKey));
        // The stored rectangle survives hiding, so a line that goes from 200 wide to empty and
        // back to 200 only has to be shown again.
        if (stored && nearlyEqual(*stored, current) && !forceRerender) {
            withoutActions([&] { layer->setHidden(false); });
            continue;
        }
        p_renderLine(line, *highlight, layer);
    }
}

// Returns the layers in the order of p_orderHighlights, and within a highlight in the order of its
// lines. Lines that have no layer are passed over.
std::vector<std::shared_ptr<pf::Layer>> KRHighlightRenderingController::highlightLayers() const
{
    std::vector<std::shared_ptr<pf::Layer>> layers;
    for (const auto& highlight : p_orderHighlights(m_dataHighlights.allValues())) {
        for (const auto& line : highlight->lines()) {
            if (auto layer = m_lineLayers.objectForKey(line.get()))
                layers.push_back(layer);
        }
    }
    return layers;
}

// Works on its own copy and puts bands first, then underlines, each group from oldest to newest.
// Bands dated 300, 100 and none with an underline dated 50 come out as none, 100, 300, underline.
// Equal dates keep their incoming order.
std::vector<std::shared_ptr<KRHighlight>> KRHighlightRenderingController::p_orderHighlights(
    std::vector<std::shared_ptr<KRHighlight>> highlights)
{
    std::stable_sort(highlights.begin(), highlights.end(), [](const auto& a, const auto& b) {
        // True only when b is the underline, which puts bands first whatever the dates are.
        if (a->isUnderline() != b->isUnderline())
            return b->isUnderline();
        auto dateOf = [](const KRHighlight& highlight) {
            return highlight.annotation() ? highlight.annotation()->annotationModificationDate() : std::nullopt;
        };
        auto first = dateOf(*a), second = dateOf(*b);
        // No date sorts first, as the oldest (an empty optional orders before any date).
        return first.has_value() != second.has_value()
            ? !first.has_value()
            : first.has_value() && first->timeIntervalSinceReferenceDate() < second->timeIntervalSinceReferenceDate();
    });
    return highlights;
}

// Searches backwards, from layer to line and from line to the highlight that holds it. A default
// string comes back when the layer is unknown, no highlight holds the line or there is no
// annotation.
pf::String KRHighlightRenderingController::annotationUuidForHighlightLayer(const pf::Layer* layer) const
{
    for (const auto& [line, lineLayer] : m_lineLayers.entries()) {
        if (lineLayer.get() != layer)
            continue;
        for (const auto& highlight : m_dataHighlights.allValues()) {
            const auto& lines = highlight->lines();
            if (std::find(lines.begin(), lines.end(), line) != lines.end())
                return highlight->annotation() ? highlight->annotation()->annotationUuid() : pf::String();
        }
        return pf::String();
    }
    return pf::String();
}

// Draws the line, fills the layer with the result and records both the layer and the rectangle.
// Night colours and the single-pass choice are read here, so a line whose rectangle is unchanged
// needs forceRerender to pick up a change.
void KRHighlightRenderingController::p_renderLine(
    const std::shared_ptr<KRHighlightLine>& line, const KRHighlight& highlight, const std::shared_ptr<pf::Layer>& layer)
{
    withoutActions([&] {
        const auto& content = line->contentLayer();
        if (content)
            content->setHidden(highlight.isUnderline());
        // Cuts the line's content, which spans the full line, down to the highlighted part.
        layer->setMasksToBounds(true);
        auto* lineLayer = dynamic_cast<KRHighlightLineLayer*>(layer.get());
        // With a multiply image the text is already blended into the picture, so the layer isn't
        // given a blend mode here.
        if (m_canUseFilters && lineLayer && !line->multiplyImage())
            lineLayer->setBlendMode(m_invertedContent ? 2 : 1);
        pf::Rect cur = p_currentLineRectForLine(*line, highlight);
        pf::Rect full = p_fullLineRectForLine(*line, highlight);
        auto image = imageForLine(*line, highlight, m_invertedContent, highlight.vertical(), m_useSinglePassRender);
        // The frame follows the picture, not the rectangle: bands are rounded to whole points and
        // an underline may reach lower. Without a picture the layer gets an empty size and no
        // contents.
        pf::Size size = image ? image->size() : pf::Size();
        layer->setFrame(pf::Rect(cur.origin, size));
        layer->setContents(image ? image->bitmap() : nullptr);
        if (content) {
            // Sublayer coordinates start at the layer's corner: a full line at x 89 under a layer
            // at 139 puts the content at -50, so the text stays in place.
            content->setFrame(pf::Rect(
                full.origin.x - cur.origin.x, full.origin.y - cur.origin.y, full.size.width, full.size.height));
            layer->addSublayer(content);
        }
        m_lineLayers.setObject(layer, line);
        // An earlier update with an empty rectangle may have hidden this layer.
        layer->setHidden(false);
        // Stores the rectangle without margins, because updatedHighlight compares it with the
        // line's own value.
        layer->setValueForKey(boxedRect(line->currentLineRect()), kKRHighlightLayerCurrentRectKey);
    });
}
