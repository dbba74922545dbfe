#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

// One text line of a highlight on screen, in the coordinates of the view that shows the highlight. Lines are keys
// by identity.
class KRHighlightLine : public pf::Object {
public:
    pf::String className() const override { return "KRHighlightLine"; }

    // The line's own content; hidden for underlines and placed over the highlight image otherwise.
    const std::shared_ptr<pf::Layer>& contentLayer() const { return m_contentLayer; }
    void setContentLayer(std::shared_ptr<pf::Layer> layer) { m_contentLayer = std::move(layer); }
    // The whole text line, and the highlighted part of it.
    const pf::Rect& fullLineRect() const { return m_fullLineRect; }
    void setFullLineRect(const pf::Rect& rect) { m_fullLineRect = rect; }
    const pf::Rect& currentLineRect() const { return m_currentLineRect; }
    void setCurrentLineRect(const pf::Rect& rect) { m_currentLineRect = rect; }
    // The y of the underline of horizontal text.
    double underlinePosition() const { return m_underlinePosition; }
    void setUnderlinePosition(double position) { m_underlinePosition = position; }
    // 0 horizontal, 1 a quarter turn, 2 a quarter turn and a mirror.
    int32_t underlineDirection() const { return m_underlineDirection; }
    void setUnderlineDirection(int32_t direction) { m_underlineDirection = direction; }
    // Drawn over the band in multiply (screen at night) blending, for example the line's text.
    const std::shared_ptr<const pf::BitmapImage>& multiplyImage() const { return m_multiplyImage; }
    void setMultiplyImage(std::shared_ptr<const pf::BitmapImage> image)
    {
        if (image != m_multiplyImage)
            m_multiplyImage = std::move(image);
    }
    bool lightenBlend() const { return m_lightenBlend; }
    void setLightenBlend(bool lighten) { m_lightenBlend = lighten; }
    // The rectangles already include the highlight's margins.
    bool includesCapSpace() const { return m_includesCapSpace; }
    void setIncludesCapSpace(bool includes) { m_includesCapSpace = includes; }
    // A single word always takes variant 2.
    bool isSingleWord() const { return m_isSingleWord; }
    void setIsSingleWord(bool single) { m_isSingleWord = single; }

private:
    std::shared_ptr<pf::Layer> m_contentLayer;
    pf::Rect m_fullLineRect;
    pf::Rect m_currentLineRect;
    double m_underlinePosition { 0 };
    int32_t m_underlineDirection { 0 };
    std::shared_ptr<const pf::BitmapImage> m_multiplyImage;
    bool m_lightenBlend { false };
    bool m_includesCapSpace { false };
    bool m_isSingleWord { false };
};
