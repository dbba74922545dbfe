#pragma once

#include "platform/graphics/Path.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

inline constexpr double kGVPopoverViewDefaultInternalPadding = 6;
inline constexpr double kGVPopoverViewDefaultBorderWidth = 2;
inline constexpr double kGVPopoverViewDefaultScreenPadding = 12;
inline constexpr double kGVPopoverViewDefaultTopCornerHeightAdjustment = 0;
inline constexpr double kGVPopoverViewDefaultBottomArrowHeightAdjustment = 11;
inline constexpr double kGVPopoverViewDefaultBottomCornerHeightAdjustment = 12;

// "PopoverView<template>BackgroundArrow<Up|Down|Side><suffix>": the look's frame image for an arrow direction
// (1 up, 2 down, 4 left, 8 right; "Up" for anything else) with the corner suffix ("Right" or "").
pf::String GVPopoverTemplateImageName(const pf::String& templateName, uint64_t arrowDirection, bool corner);
// The soft shadow around a popover's rounded body: the rect less the arrow's side (height `arrowHeight`) and a
// 6-point top, inset by 2, with corners of 8.
pf::Path GVPopoverShadowPathForRect(const pf::Rect&, uint64_t arrowDirection, double arrowHeight);
// Where a frame image is cut between its plain part and its arrow part: the arrow starts 19 points before its
// centre, and no later than 44 points before the end; never before 0.
double GVPopoverSliceSplit(double arrowCentre, double length);

// A free-standing popover frame hosting a content view, drawn from the look's template image in two slices so that
// the arrow lands at arrowX whatever the width; a soft shadow follows the rounded body. Main thread only.
class GVPopoverView : public pf::View {
public:
    static constexpr uint64_t noDirection = UINT64_MAX;

    // initWithFrame:
    static std::shared_ptr<GVPopoverView> create(const pf::Rect& frame = {});
    explicit GVPopoverView(const pf::Rect& frame = {});

    double arrowX() const { return m_arrowX; }
    void setArrowX(double);
    const std::shared_ptr<pf::View>& contentView() const { return m_contentView; }
    // Takes the old view out and adds the new one, stretching with the popover.
    void setContentView(const std::shared_ptr<pf::View>&);
    const pf::String& templateName() const { return m_templateName; }
    void setTemplateName(const pf::String& name) { m_templateName = name; }
    uint64_t arrowDirection() const { return m_arrowDirection; }
    void setArrowDirection(uint64_t);
    bool arrowHidden() const { return m_arrowHidden; }
    // A change rebuilds the slices under a fade, whatever `animated` says.
    void setArrowHidden(bool hidden, bool animated);
    void setArrowHidden(bool hidden) { setArrowHidden(hidden, false); }

    // Kept for whoever places the popover; the view itself does not use them.
    double internalPadding() const { return m_internalPadding; }
    void setInternalPadding(double padding) { m_internalPadding = padding; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    double screenPadding() const { return m_screenPadding; }
    void setScreenPadding(double padding) { m_screenPadding = padding; }
    double topCornerHeightAdjustment() const { return m_topCornerHeightAdjustment; }
    void setTopCornerHeightAdjustment(double value) { m_topCornerHeightAdjustment = value; }
    double bottomArrowHeightAdjustment() const { return m_bottomArrowHeightAdjustment; }
    void setBottomArrowHeightAdjustment(double value) { m_bottomArrowHeightAdjustment = value; }
    double bottomCornerHeightAdjustment() const { return m_bottomCornerHeightAdjustment; }
    void setBottomCornerHeightAdjustment(double value) { m_bottomCornerHeightAdjustment = value; }

    static double arrowHeight() { return 18; }
    // Null without a template name.
    pf::String backgroundImageName();
    const pf::String& lastBackgroundImageName() const { return m_lastBackgroundImageName; }
    const std::shared_ptr<pf::ImageView>& backgroundSliceLeft() const { return m_backgroundSliceLeft; }
    const std::shared_ptr<pf::ImageView>& backgroundSliceRight() const { return m_backgroundSliceRight; }

    void layoutSubviews() override;
    pf::Path _shadowPath();
    static pf::Path _shadowPathForRect(const pf::Rect&, uint64_t arrowDirection);
    void _updateShadow();

    pf::String className() const override { return "GVPopoverView"; }
    // Registers the class with the runtime (once).
    static void registerClass();

private:
    std::shared_ptr<pf::ImageView> makeSlice();

    double m_arrowX { 0 };
    std::shared_ptr<pf::View> m_contentView;
    pf::String m_templateName;
    pf::String m_lastBackgroundImageName;
    std::shared_ptr<pf::ImageView> m_backgroundSliceLeft;
    std::shared_ptr<pf::ImageView> m_backgroundSliceRight;
    double m_internalPadding { kGVPopoverViewDefaultInternalPadding };
    double m_borderWidth { kGVPopoverViewDefaultBorderWidth };
    double m_screenPadding { kGVPopoverViewDefaultScreenPadding };
    double m_topCornerHeightAdjustment { kGVPopoverViewDefaultTopCornerHeightAdjustment };
    double m_bottomArrowHeightAdjustment { kGVPopoverViewDefaultBottomArrowHeightAdjustment };
    double m_bottomCornerHeightAdjustment { kGVPopoverViewDefaultBottomCornerHeightAdjustment };
    uint64_t m_arrowDirection { noDirection };
    bool m_arrowHidden { false };
};
