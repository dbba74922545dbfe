#pragma once

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Layer.h"

namespace pf {

// A layer that fills and strokes a path in its bounds space.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

    const Path& path() const { return m_path; }
    void setPath(const Path& path)
    {
        changeAnimatable("path", [&] { m_path = path; });
    }
    // None for no fill or no stroke; the fill starts black, the stroke none.
    const std::optional<Color>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<Color> color)
    {
        changeAnimatable("fillColor", [&] { m_fillColor = std::move(color); });
    }
    const std::optional<Color>& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<Color> color)
    {
        changeAnimatable("strokeColor", [&] { m_strokeColor = std::move(color); });
    }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width)
    {
        changeAnimatable("lineWidth", [&] { m_lineWidth = width; });
    }
    bool usesEvenOddFill() const { return m_evenOdd; }
    void setUsesEvenOddFill(bool evenOdd) { m_evenOdd = evenOdd; }
    LineCap lineCap() const { return m_lineCap; }
    void setLineCap(LineCap cap) { m_lineCap = cap; }
    LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(LineJoin join) { m_lineJoin = join; }
    const std::vector<double>& lineDashPattern() const { return m_dash; }
    void setLineDashPattern(std::vector<double> dash) { m_dash = std::move(dash); }
    // The part of the path stroked, 0...1 of its length (start 0, end 1 strokes all of it).
    double strokeStart() const { return m_strokeStart; }
    void setStrokeStart(double start)
    {
        changeAnimatable("strokeStart", [&] { m_strokeStart = start; });
    }
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(double end)
    {
        changeAnimatable("strokeEnd", [&] { m_strokeEnd = end; });
    }

    bool drawsDirectly() const override { return true; }
    void drawDirectly(cairo_t*) const override;
    AnimationValue animatableValue(const String& keyPath) const override;
    bool setAnimatableValue(const String& keyPath, const AnimationValue&) override;

    String className() const override { return "ShapeLayer"; }

protected:
    std::shared_ptr<Layer> makeCopy() const override { return std::make_shared<ShapeLayer>(*this); }

private:
    Path m_path;
    std::optional<Color> m_fillColor { Color::black() };
    std::optional<Color> m_strokeColor;
    double m_lineWidth { 1 };
    bool m_evenOdd { false };
    LineCap m_lineCap { LineCap::Butt };
    LineJoin m_lineJoin { LineJoin::Miter };
    std::vector<double> m_dash;
    double m_strokeStart { 0 };
    double m_strokeEnd { 1 };
};

} // namespace pf
