#pragma once

#include "platform/ui/Layer.h"

namespace pf {

// A layer filled with a linear gradient between two points in unit coordinates of its bounds, padded beyond them.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> colors) { m_colors = std::move(colors); }
    // Empty spreads the colours evenly; otherwise one location per colour.
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    Point startPoint() const { return m_startPoint; }
    void setStartPoint(Point point)
    {
        changeAnimatable("startPoint", [&] { m_startPoint = point; });
    }
    Point endPoint() const { return m_endPoint; }
    void setEndPoint(Point point)
    {
        changeAnimatable("endPoint", [&] { m_endPoint = point; });
    }

    bool drawsDirectly() const override { return true; }
    void drawDirectly(cairo_t*) const override;
    AnimationValue animatableValue(const String& keyPath) const override;
    bool setAnimatableValue(const String& keyPath, const AnimationValue&) override;

    String className() const override { return "GradientLayer"; }

protected:
    std::shared_ptr<Layer> makeCopy() const override { return std::make_shared<GradientLayer>(*this); }

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_startPoint { 0.5, 0 };
    Point m_endPoint { 0.5, 1 };
};

} // namespace pf
