#pragma once

#include "framework/Transitions/GVTransition.h"
#include "platform/ui/ImageView.h"

// The replacement of one child view controller by another inside the parent: both views (live, or image snapshots)
// are staged in a clipping container on top of the parent's view, both controllers get their appearance calls, and
// at the end the incoming view stands in the parent's view where the container was. A plain instance is the
// non-animated swap; the slide, cross-fade and fade-in give the motions. Main thread only.
class GVViewControllerTransition : public GVTransition {
public:
    // A plain instance does not animate; subclasses do.
    GVViewControllerTransition();
    static std::shared_ptr<GVViewControllerTransition> transition();

    const std::shared_ptr<pf::ViewController>& fromViewController() const { return m_fromViewController; }
    void setFromViewController(std::shared_ptr<pf::ViewController> controller)
    {
        m_fromViewController = std::move(controller);
    }
    const std::shared_ptr<pf::ViewController>& toViewController() const { return m_toViewController; }
    void setToViewController(std::shared_ptr<pf::ViewController> controller)
    {
        m_toViewController = std::move(controller);
    }
    // Images of the controllers' views, made on first use; none while a view gives no image.
    std::shared_ptr<pf::ImageView> fromViewSnapshot();
    std::shared_ptr<pf::ImageView> toViewSnapshot();
    // What subclasses animate: the snapshot when snapshots are used, else the controller's own view.
    std::shared_ptr<pf::View> fromView();
    std::shared_ptr<pf::View> toView();

    // A change drops both snapshots so they are made again.
    void setReverse(bool) override;
    void beginTransition() override;
    void prepareTransition() override;
    void cleanupTransition() override;
    void performNonAnimatedTransition() override;
    void transitionDidEnd() override;
    // 2 for the from-controller, 1 for the to-controller, else the base's rule.
    int64_t roleForViewController(const std::shared_ptr<pf::ViewController>&) override;

    void loadToView();
    void beginAppearanceTransition();
    void endAppearanceTransition();
    pf::Rect fillBoundsTargetRect() const;
    pf::Transform3D fillBoundsScaleTransformFromTransform(const pf::Transform3D&, const pf::Rect& sourceRect) const;

    pf::String className() const override { return "GVViewControllerTransition"; }
    pf::String description() const override;

protected:
    explicit GVViewControllerTransition(bool animated);
    std::shared_ptr<GVTransition> makeInstance() const override;
    void copyConfigurationTo(GVTransition&) const override;

private:
    std::shared_ptr<pf::ImageView> snapshotOf(const std::shared_ptr<pf::ViewController>&);

    std::shared_ptr<pf::ViewController> m_fromViewController;
    std::shared_ptr<pf::ViewController> m_toViewController;
    std::shared_ptr<pf::ImageView> m_fromViewSnapshot;
    std::shared_ptr<pf::ImageView> m_toViewSnapshot;
};
