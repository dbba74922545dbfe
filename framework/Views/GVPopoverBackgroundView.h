#pragma once

#include "framework/Themes/GVTheme.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopoverController.h"

#include <memory>

// The framework's popover look as a background for the platform's popovers: the theme's template image in a plain
// slice and an arrow slice, side by side for up and down arrows and stacked (mirrored for left) for side arrows.
// Main thread only.
class GVPopoverBackgroundView : public pf::PopoverBackgroundView {
public:
    // Registers the class under its name, so that a popover can be given it as its background class.
    static pf::ClassRef registeredClass();
    // initWithFrame: the arrow slice, then the plain slice, both empty.
    static std::shared_ptr<GVPopoverBackgroundView> create(const pf::Rect& frame = {});
    explicit GVPopoverBackgroundView(const pf::Rect& frame = {});

    const std::shared_ptr<GVTheme>& theme() const { return m_theme; }
    // A new theme gives its popover template name.
    void setTheme(const std::shared_ptr<GVTheme>&);
    const pf::String& templateName() const { return m_templateName; }
    void setTemplateName(const pf::String& name) { m_templateName = name; }
    // Both ask for layout, changed or not.
    void setArrowOffset(double) override;
    void setArrowDirection(uint64_t) override;

    static double classArrowHeight() { return 18; }
    static double classArrowBase() { return 37; }
    static pf::EdgeInsets classContentViewInsets() { return { 6, 6, 6, 6 }; }
    double arrowHeight() const override { return classArrowHeight(); }
    double arrowBase() const override { return classArrowBase(); }
    pf::EdgeInsets contentViewInsets() const override { return classContentViewInsets(); }

    pf::String backgroundImageName();
    const pf::String& lastBackgroundImageName() const { return m_lastBackgroundImageName; }
    const std::shared_ptr<pf::ImageView>& backgroundSliceNoArrow() const { return m_backgroundSliceNoArrow; }
    const std::shared_ptr<pf::ImageView>& backgroundSliceArrow() const { return m_backgroundSliceArrow; }

    void layoutSubviews() override;
    pf::Path qxt_shadowPath();
    static pf::Path qxt_shadowPathForRect(const pf::Rect&, uint64_t arrowDirection);
    void qxt_updateShadow();

    pf::String className() const override { return "GVPopoverBackgroundView"; }

private:
    void attachSlices();
    void makeSliceImages();

    std::shared_ptr<GVTheme> m_theme;
    pf::String m_templateName;
    pf::String m_lastBackgroundImageName;
    std::shared_ptr<pf::ImageView> m_backgroundSliceNoArrow;
    std::shared_ptr<pf::ImageView> m_backgroundSliceArrow;
};
