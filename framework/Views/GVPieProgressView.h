#pragma once

#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

// A pie (fill) inside a circle (border), both shape layers in the tint colour, turned a quarter so that angle 0
// points up. With fills the pie grows with the progress, without it shows the part not yet done; direction 0 runs
// clockwise, 1 counter-clockwise. The pie's arc is always made of the same number of curves, so that pies of any two
// progresses interpolate, and an animated change runs through pies close together so that it grows smoothly
// round. Main thread only.
class GVPieProgressView : public pf::View {
public:
    static constexpr int arcCurves = 8;

    // initWithFrame: fills, direction 0, the two layers.
    static std::shared_ptr<GVPieProgressView> create(const pf::Rect& frame);
    explicit GVPieProgressView(const pf::Rect& frame = {});

    bool fills() const { return m_fills; }
    // Taken up at the next path update.
    void setFills(bool fills) { m_fills = fills; }
    int32_t direction() const { return m_direction; }
    void setDirection(int32_t direction) { m_direction = direction; }
    float progress() const { return m_progress; }
    void setProgress(float);
    // Animated over |new − old| seconds through pies a small step apart (a change at once when not animated).
    void setProgress(float, bool animated);
    const std::shared_ptr<pf::ShapeLayer>& fill() const { return m_fill; }
    const std::shared_ptr<pf::ShapeLayer>& border() const { return m_border; }
    pf::Layer& shapeLayer() { return layer(); }

    void setBounds(const pf::Rect&) override;
    void tintColorDidChange() override;
    void updateFillPath();
    // The pie of that progress: centre, a line to the left middle, the arc from angle 0 in arcCurves pieces.
    pf::Path pathForProgress(double progress);
    pf::String className() const override { return "GVPieProgressView"; }

private:
    void setUp();
    pf::Color shownTint() const;

    bool m_fills { true };
    int32_t m_direction { 0 };
    float m_progress { 0 };
    std::shared_ptr<pf::ShapeLayer> m_fill;
    std::shared_ptr<pf::ShapeLayer> m_border;
};
