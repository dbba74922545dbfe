/*
 * Declares the container's settings, its two child slots and the views built around them. The two
 * distance setters lay out at once and the child setters swap controllers, while the other setters
 * store a value that a later load, layout or rotation reads. Views are null until loadView or the
 * first layout makes them and again after releaseViews; the child controllers survive that.
 */
#pragma once

#include "framework/View Controllers/GVViewController.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include <memory>
#include <optional>

// Two children side by side: a left column `distance` points wide and a right area taking the rest, with a divider
// between them. In portrait it may stack them instead: the left column moves out of sight to the left and the
// right area fills the width below a band `portraitDistance` high. Main thread only.
class GVSplitViewController : public GVViewController {
public:
    explicit GVSplitViewController(const pf::String& nibName = pf::String());
    ~GVSplitViewController() override;
    static std::shared_ptr<GVSplitViewController> create(const pf::String& nibName = pf::String());

    // distance 216, dividerWidth 1, leftViewControllerWidth 320.
    void initCommon() override;

    bool usesBackdropView() const { return m_usesBackdropView; }
    // Read once, in loadView, so it has to be set before the view loads.
    void setUsesBackdropView(bool uses) { m_usesBackdropView = uses; }
    double distance() const { return m_distance; }
    // Lays out again when the value differs.
    void setDistance(double);
    double portraitDistance() const { return m_portraitDistance; }
    // Lays out again when the value differs by more than the double-precision epsilon.
    void setPortraitDistance(double);
    bool ignoresDistanceInPortrait() const { return m_ignoresDistanceInPortrait; }
    // When set, the portrait distance counts as 0 whatever portraitDistance holds.
    void setIgnoresDistanceInPortrait(bool ignores) { m_ignoresDistanceInPortrait = ignores; }
    bool usesDidLayoutSubviews() const { return m_usesDidLayoutSubviews; }
    // Moves layout from the load, appearance and rotation callbacks to viewDidLayoutSubviews.
    void setUsesDidLayoutSubviews(bool uses) { m_usesDidLayoutSubviews = uses; }
    bool showDividerDuringRotation() const { return m_showDividerDuringRotation; }
    // When off, the divider is hidden as a rotation starts and shown again when it ends.
    void setShowDividerDuringRotation(bool show) { m_showDividerDuringRotation = show; }
    double dividerWidth() const { return m_dividerWidth; }
    // Takes effect at the next layout, where a negative width counts as 0.
    void setDividerWidth(double width) { m_dividerWidth = width; }
    const std::optional<pf::Color>& dividerColor() const { return m_dividerColor; }
    // Stored only; the divider takes it over at the next layout, as it does the image.
    void setDividerColor(std::optional<pf::Color> color) { m_dividerColor = std::move(color); }
    const std::shared_ptr<pf::Image>& dividerImage() const { return m_dividerImage; }
    void setDividerImage(std::shared_ptr<pf::Image> image) { m_dividerImage = std::move(image); }
    const std::shared_ptr<pf::ViewController>& leftViewController() const { return m_leftViewController; }
    // Null empties the pane; passing the controller already there does nothing.
    void setLeftViewController(const std::shared_ptr<pf::ViewController>&);
    const std::shared_ptr<pf::ViewController>& rightViewController() const { return m_rightViewController; }
    void setRightViewController(const std::shared_ptr<pf::ViewController>&);
    double leftViewControllerWidth() const { return m_leftViewControllerWidth; }
    // Used in stacked portrait, and there only while the left container still has zero width.
    void setLeftViewControllerWidth(double width) { m_leftViewControllerWidth = width; }
    bool showLeftViewInPortrait() const { return m_showLeftViewInPortrait; }
    // When set, portrait also uses the side-by-side arrangement, with portraitDistance as the
    // column's width.
    void setShowLeftViewInPortrait(bool show) { m_showLeftViewInPortrait = show; }

    const std::shared_ptr<pf::View>& leftContainerView() const { return m_leftContainerView; }
    const std::shared_ptr<pf::View>& rightContainerView() const { return m_rightContainerView; }
    // Made on the first layout.
    const std::shared_ptr<pf::ImageView>& dividerView() const { return m_dividerView; }
    // Null unless usesBackdropView was set and the platform check in loadView passed.
    const std::shared_ptr<pf::View>& backdropView() const { return m_backdropView; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void didRotateFromInterfaceOrientation(pf::InterfaceOrientation) override;
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override;
    void setEditing(bool editing, bool animated) override;
    void releaseViews() override;

    // Does nothing until the view and both containers exist, so it can be called at any stage.
    void _layout();

    pf::String className() const override { return "GVSplitViewController"; }

private:
    // Shared by both child setters: detaches the old controller, stores the new one and, if the
    // view is loaded, puts its view in the container.
    void replaceChild(std::shared_ptr<pf::ViewController>& slot, const std::shared_ptr<pf::ViewController>&,
        const std::shared_ptr<pf::View>& container);
    // Skips the layout when viewDidLayoutSubviews is in charge of it.
    void layoutUnlessDeferred();
    // Has no effect before the first layout, as there is no divider yet.
    void setDividerHidden(bool hidden);

    bool m_usesBackdropView { false };
    // Zero until initCommon sets the default.
    double m_distance { 0 };
    // Not touched by initCommon, so it stays 0 until set and the band above the right area is then
    // just the divider.
    double m_portraitDistance { 0 };
    bool m_ignoresDistanceInPortrait { false };
    bool m_usesDidLayoutSubviews { false };
    bool m_showDividerDuringRotation { false };
    double m_dividerWidth { 0 };
    std::optional<pf::Color> m_dividerColor;
    std::shared_ptr<pf::Image> m_dividerImage;
    // Shared ownership; the destructor detaches both children from this controller.
    std::shared_ptr<pf::ViewController> m_leftViewController;
    std::shared_ptr<pf::ViewController> m_rightViewController;
    double m_leftViewControllerWidth { 0 };
    bool m_showLeftViewInPortrait { false };
    std::shared_ptr<pf::View> m_leftContainerView;
    std::shared_ptr<pf::View> m_rightContainerView;
    std::shared_ptr<pf::ImageView> m_dividerView;
    std::shared_ptr<pf::View> m_backdropView;
};
