#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <memory>

// The ruled lines of note paper: one horizontal line every lineHeight points from the top, half a point lower with
// the half-pixel adjustment so that a one-point line lands on whole pixels. Not opaque, redrawn whenever its size
// changes, and it lets touches through to what lies below. Main thread only.
class KRNoteLinesView : public pf::View {
public:
    explicit KRNoteLinesView(const pf::Rect& frame = {});
    static std::shared_ptr<KRNoteLinesView> create(const pf::Rect& frame = {})
    {
        return std::make_shared<KRNoteLinesView>(frame);
    }

    double lineHeight() const { return m_lineHeight; }
    void setLineHeight(double height) { m_lineHeight = height; }
    const pf::Color& lineColor() const { return m_lineColor; }
    void setLineColor(const pf::Color& color) { m_lineColor = color; }
    bool useHalfPixelAdjustment() const { return m_useHalfPixelAdjustment; }
    void setUseHalfPixelAdjustment(bool use) { m_useHalfPixelAdjustment = use; }

    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "KRNoteLinesView"; }

private:
    double m_lineHeight { 29 };
    pf::Color m_lineColor { pf::Color::lightGrayColor() };
    bool m_useHalfPixelAdjustment { true };
};
