#pragma once

#include "framework/Transitions/GVFlipViewTransition.h"

class GVFlipTransitionController;

// What the controller tells its delegate; every operation is optional.
class GVFlipTransitionDelegate {
public:
    virtual ~GVFlipTransitionDelegate() = default;
    virtual void flipTransitionDidOpen(GVFlipTransitionController&) { }
    virtual void flipTransitionDidReachHalfOpen(GVFlipTransitionController&) { }
    virtual void flipTransitionDidClose(GVFlipTransitionController&) { }
    virtual void flipTransitionDidReachHalfClosed(GVFlipTransitionController&) { }
    virtual void flipTransitionWillRotateToInterfaceOrientation(
        GVFlipTransitionController&, pf::InterfaceOrientation, double duration)
    {
    }
    virtual void flipTransitionDidRotateFromInterfaceOrientation(GVFlipTransitionController&, pf::InterfaceOrientation)
    {
    }
};

// A view controller whose view is a card flip: given a start image and frame, an end controller and frame, it opens
// in a container (the end controller becomes its child and is revealed through the flip) and closes back (the child
// is detached at once; the flip goes on with the image taken as it starts). The end frame keeps margins inside the
// container: 26 points on the left and top, 36 on the right and 12 at the bottom. Main thread only.
class GVFlipTransitionController : public pf::ViewController, public GVFlipViewTransitionDelegate {
public:
    static std::shared_ptr<GVFlipTransitionController> create()
    {
        return std::make_shared<GVFlipTransitionController>();
    }
    ~GVFlipTransitionController() override;

    const std::shared_ptr<pf::Image>& startImage() const { return m_startImage; }
    void setStartImage(std::shared_ptr<pf::Image> image) { m_startImage = std::move(image); }
    const std::shared_ptr<pf::ViewController>& endViewController() const { return m_endViewController; }
    void setEndViewController(std::shared_ptr<pf::ViewController> controller)
    {
        m_endViewController = std::move(controller);
    }
    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }
    const pf::Rect& startFrame() const { return m_startFrame; }
    void setStartFrame(const pf::Rect& frame) { m_startFrame = frame; }
    const pf::Rect& endFrame() const { return m_endFrame; }
    void setEndFrame(const pf::Rect& frame) { m_endFrame = frame; }
    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    std::shared_ptr<GVFlipTransitionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVFlipTransitionDelegate>& delegate) { m_delegate = delegate; }
    bool keepCenteredOnRotation() const { return m_keepCenteredOnRotation; }
    void setKeepCenteredOnRotation(bool keep) { m_keepCenteredOnRotation = keep; }
    bool noShadow() const { return m_noShadow; }
    void setNoShadow(bool noShadow) { m_noShadow = noShadow; }
    const std::optional<pf::Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<pf::Color> color) { m_backgroundColor = std::move(color); }

    std::shared_ptr<GVFlipViewTransition> flipView();
    void loadView() override;
    void openInView(const std::shared_ptr<pf::View>& container);
    void close();
    // The rectangle moved, never resized, to keep the margins inside the view's bounds, the space it lives in.
    pf::Rect modifyRect(const pf::Rect&, pf::View& container) const;
    void updateStartFrame(const pf::Rect&);
    void centerFlip();

    void flipViewOpenTransitionMidpoint(GVFlipViewTransition&) override;
    void flipViewOpenTransitionFinished(GVFlipViewTransition&) override;
    void flipViewClosedTransitionMidpoint(GVFlipViewTransition&) override;
    void flipViewClosedTransitionFinished(GVFlipViewTransition&) override;

    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;
    void willAnimateRotationToInterfaceOrientation(pf::InterfaceOrientation, double duration) override;

    pf::String className() const override { return "GVFlipTransitionController"; }

private:
    std::shared_ptr<pf::Image> m_startImage;
    std::shared_ptr<pf::ViewController> m_endViewController;
    bool m_open { false };
    pf::Rect m_startFrame;
    pf::Rect m_endFrame;
    double m_duration { 0 };
    std::weak_ptr<GVFlipTransitionDelegate> m_delegate;
    bool m_keepCenteredOnRotation { false };
    bool m_noShadow { false };
    std::optional<pf::Color> m_backgroundColor;
};
