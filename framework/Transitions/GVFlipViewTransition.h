#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

class GVFlipViewTransition;

class GVFlipViewTransitionDelegate {
public:
    virtual ~GVFlipViewTransitionDelegate() = default;
    virtual void flipViewOpenTransitionMidpoint(GVFlipViewTransition&) = 0;
    virtual void flipViewOpenTransitionFinished(GVFlipViewTransition&) = 0;
    virtual void flipViewClosedTransitionMidpoint(GVFlipViewTransition&) = 0;
    virtual void flipViewClosedTransitionFinished(GVFlipViewTransition&) = 0;
};

// Opens a view controller with a card flip: a card showing the start image grows from the start frame to the end
// frame while it turns about its vertical axis; edge-on, half way, its face becomes an image of the end controller's
// view, and at the end the live view takes the card's place. Closing plays the flip backwards from a fresh image of
// the end controller's view. The halves are chained by tagged layer-animation delegates; the delegate hears each
// half way point and end. A touch-down on the open control closes it (only once it is open: a touch while it opens
// changes nothing). Main thread only.
// Registers GVFlipViewTransition with the runtime (once), with flipClosed as an operation.
void registerFlipViewTransitionClass();

class GVFlipViewTransition : public pf::Control {
public:
    static std::shared_ptr<GVFlipViewTransition> create(const pf::Rect& frame);
    explicit GVFlipViewTransition(const pf::Rect& frame);
    ~GVFlipViewTransition() override;

    const pf::Rect& fromFrame() const { return m_fromFrame; }
    void setFromFrame(const pf::Rect& frame) { m_fromFrame = frame; }
    const pf::Rect& toFrame() const { return m_toFrame; }
    // Also the frame of the card and of the end controller's view.
    void setToFrame(const pf::Rect&);
    const std::shared_ptr<pf::View>& startView() const { return m_startView; }
    void setStartView(const std::shared_ptr<pf::View>&);
    const std::shared_ptr<pf::View>& endView() const { return m_endView; }
    void setEndView(const std::shared_ptr<pf::View>&);
    const std::shared_ptr<pf::ViewController>& endViewController() const { return m_endViewController; }
    // Also makes the end face from an image of the controller's view.
    void setEndViewController(const std::shared_ptr<pf::ViewController>&);
    pf::Point startPosition() const { return m_startPosition; }
    void setStartPosition(pf::Point point) { m_startPosition = point; }
    const std::shared_ptr<pf::View>& rootView() const { return m_rootView; }
    double transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(double duration) { m_transitionDuration = duration; }
    bool noShadow() const { return m_noShadow; }
    void setNoShadow(bool noShadow) { m_noShadow = noShadow; }
    std::shared_ptr<GVFlipViewTransitionDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVFlipViewTransitionDelegate>& delegate) { m_delegate = delegate; }
    const std::optional<pf::Color>& backgroundViewColor() const { return m_backgroundViewColor; }
    void setBackgroundViewColor(std::optional<pf::Color> color) { m_backgroundViewColor = std::move(color); }
    // The images of the start and end views when they are image views.
    std::shared_ptr<pf::Image> startImage() const;
    std::shared_ptr<pf::Image> endImage() const;

    static std::shared_ptr<pf::Image> imageFromViewController(pf::ViewController&);
    void updateCenterPoint(pf::Point);
    void updateShadowPath();

    // The stages of the flip.
    void flipOpen();
    void startOpenSecondHalf();
    void endOpenTransition();
    void flipClosed();
    void startCloseSecondHalf();
    void endCloseTransition();

    pf::String className() const override { return "GVFlipViewTransition"; }

private:
    std::shared_ptr<GVFlipViewTransition> self()
    {
        return std::static_pointer_cast<GVFlipViewTransition>(shared_from_this());
    }
    std::shared_ptr<pf::AnimationDelegate> stage(int64_t tag);

    pf::Rect m_fromFrame;
    pf::Rect m_toFrame;
    std::shared_ptr<pf::View> m_startView;
    std::shared_ptr<pf::View> m_endView;
    std::shared_ptr<pf::ViewController> m_endViewController;
    pf::Point m_startPosition;
    std::shared_ptr<pf::View> m_rootView;
    double m_transitionDuration { 0 };
    bool m_noShadow { false };
    std::weak_ptr<GVFlipViewTransitionDelegate> m_delegate;
    std::optional<pf::Color> m_backgroundViewColor;
};
