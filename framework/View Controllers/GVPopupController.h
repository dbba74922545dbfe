#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class GVPopupController;

// Registers GVPopupController with the runtime (once), with the operations others may decorate.
void registerPopupControllerClass();

// Every operation is optional; the animation bodies run inside the controller's view animation.
class GVPopupControllerDelegate {
public:
    virtual ~GVPopupControllerDelegate() = default;
    virtual void popupControllerWillDismissPopup(GVPopupController&) { }
    virtual void popupControllerDidDismissPopup(GVPopupController&) { }
    virtual void popupControllerAnimatePresent(GVPopupController&, pf::View& popupView) { }
    virtual void popupControllerAnimateDismiss(GVPopupController&, pf::View& popupView) { }
    virtual void popupControllerAnimatePresentDismiss(GVPopupController&, pf::View& presented, pf::View& replaced) { }
};

// Shows a popup controller's view inside a parent controller's view, over a dimming mask laid on a given view; a
// tap on the mask dismisses it. A plain object: it adds and removes the views and sends the popups' appearance
// calls itself. Presenting while a popup shows replaces it. Style 1 fades the popup in at the parent's centre,
// style 3 lets the delegate animate; other styles complete at once. Main thread only.
class GVPopupController : public pf::Object {
public:
    static std::shared_ptr<GVPopupController> create();
    ~GVPopupController() override;

    std::shared_ptr<GVPopupControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<GVPopupControllerDelegate>& delegate) { m_delegate = delegate; }
    int32_t transitionStyle() const { return m_transitionStyle; }
    void setTransitionStyle(int32_t style) { m_transitionStyle = style; }
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double duration) { m_animationDuration = duration; }
    const std::shared_ptr<pf::ViewController>& popup() const { return m_popup; }
    const std::shared_ptr<pf::ViewController>& parent() const { return m_parent; }
    // The dimming, tap-to-dismiss button, while a popup shows over a dimmed view.
    const std::shared_ptr<pf::Button>& mask() const { return m_mask; }

    // These dispatch through the runtime, so that decorations see every presentation and dismissal.
    // A null popup or parent raises InvalidArgumentException before anything changes.
    void presentPopupViewController(const std::shared_ptr<pf::ViewController>& popup,
        const std::shared_ptr<pf::ViewController>& parent, const std::shared_ptr<pf::View>& dimmedView, bool animated);
    // Returns to empty at once; an animated dismissal's completion follows its fade. Nothing shown: ignored, and the
    // handler is not called.
    void dismissPopupViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void onMaskTap(const pf::ObjectRef& sender);

    pf::String className() const override { return "GVPopupController"; }

private:
    std::shared_ptr<GVPopupController> self()
    {
        return std::static_pointer_cast<GVPopupController>(shared_from_this());
    }
    void builtInPresent(const std::shared_ptr<pf::ViewController>& popup,
        const std::shared_ptr<pf::ViewController>& parent, const std::shared_ptr<pf::View>& dimmedView, bool animated);
    void builtInDismiss(bool animated);
    void finishDismissal(const std::shared_ptr<pf::ViewController>& dismissed, uint64_t presentation, bool animated,
        const std::function<void()>& completion);

    std::weak_ptr<GVPopupControllerDelegate> m_delegate;
    int32_t m_transitionStyle { 0 };
    std::shared_ptr<pf::ViewController> m_parent;
    std::shared_ptr<pf::View> m_dimmedView;
    std::shared_ptr<pf::ViewController> m_popup;
    std::shared_ptr<pf::Button> m_mask;
    double m_animationDuration { 0.3 };
    // Counts presentations, so a dismissal's completion knows whether its popup was shown again meanwhile.
    uint64_t m_presentations { 0 };
    // The completion of the dismissal being dispatched, handed to its built-in body.
    std::function<void()> m_dismissalCompletion;

    friend void registerPopupControllerClass();
};
