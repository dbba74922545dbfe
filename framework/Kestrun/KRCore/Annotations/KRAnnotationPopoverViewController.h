#pragma once

#include "framework/Kestrun/KRCore/Annotations/KRAnnotation.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationPopoverViewControllerDelegate.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationTheme.h"
#include "framework/Kestrun/KRCore/Annotations/KRTouchOutsideViewGestureRecognizer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/Method.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>

extern const double kKRAnnotationPopoverFadeAnimationDuration; // 0.15 s
extern const double kKRAnnotationPopoverShadowRadius; // 2
extern const char* const KRAnnotationPopoverShouldHideNotification;

// A small popover that shows an annotation next to its text. presentFromRect places the view above the rectangle
// (position 0) or, where a subclass allows it and there is no room above, below it (position 1), clear of the
// presentation view's edges, and fades it in; any touch outside the view, or a post of
// KRAnnotationPopoverShouldHideNotification, hides it again. While it fades in or out the application takes no
// touches. The popover keeps itself alive from presentation to the end of its fade-out, so a delegate may drop it
// in didHideAnnotationEditor.
//
// The steps below that subclasses extend and screen-reader decorations replace are dynamic operations: each front
// runs what the receiver's class table holds, and the built-in bodies (the builtIn... hooks) are what subclasses
// override; an override reaches its base's step through callBase so that a decoration of the base class still
// runs. Main thread only.
class KRAnnotationPopoverViewController : public pf::ViewController, public pf::GestureRecognizerDelegate {
public:
    static constexpr const char* className_ = "KRAnnotationPopoverViewController";
    // Registers the class and its dynamic operations with the shared registry, once per process.
    static void registerClass();

    explicit KRAnnotationPopoverViewController(const pf::String& nibName = pf::String());
    static std::shared_ptr<KRAnnotationPopoverViewController> create();

    const std::shared_ptr<KRAnnotationProtocol>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<KRAnnotationProtocol> annotation) { m_annotation = std::move(annotation); }
    const std::shared_ptr<KRAnnotationTheme>& theme() const { return m_theme; }
    void setTheme(std::shared_ptr<KRAnnotationTheme> theme) { m_theme = std::move(theme); }
    std::shared_ptr<KRAnnotationPopoverViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<KRAnnotationPopoverViewControllerDelegate>& delegate)
    {
        m_delegate = delegate;
    }
    // 0 above the rectangle, 1 below it.
    int32_t position() const { return m_position; }
    // The view the popover is shown in; null while hidden.
    const std::shared_ptr<pf::View>& presentationView() const { return m_presentationView; }
    // 2 x 2 around the point the popover hangs from; the null rectangle while hidden.
    const pf::Rect& presentationRect() const { return m_presentationRect; }
    // Present exactly while the popover counts as shown.
    const std::shared_ptr<KRTouchOutsideViewGestureRecognizer>& hideGestureRecognizer() const
    {
        return m_hideRecognizer;
    }
    bool isShown() const { return m_hideRecognizer != nullptr; }

    void viewDidLoad() final;
    void viewDidUnload() override;
    // Drops the views a subclass holds; nothing in the base class.
    void releaseOutlets();

    // Position 0 only; subclasses widen it.
    virtual bool canPresentInPosition(int32_t position) const { return position == 0; }
    // The presentation view's bounds inset by 20, the top 30 further down: where the popover may stand.
    static pf::Rect p_containerFrameForView(pf::View&);
    // The position presentFromRect would choose, showing nothing.
    int32_t willPresentInPosition(const pf::Rect&, pf::View&);
    void presentFromRect(const pf::Rect&, const std::shared_ptr<pf::View>&);
    // Nothing when not shown.
    void hide();

    void willShow();
    void didShow();
    void willHide();
    void didHide();
    void popInAnimation(const pf::String& animationID, bool finished, void* context);
    void hideAnimation(const pf::String& animationID, bool finished, void* context);

    // YES exactly when the recogniser's touches lie outside the popover's view.
    bool gestureRecognizerShouldBegin(pf::GestureRecognizer&) override;

    pf::String className() const override { return className_; }

protected:
    virtual void builtInViewDidLoad();
    virtual void builtInReleaseOutlets() { }
    virtual void builtInPresentFromRect(const pf::Rect&, const std::shared_ptr<pf::View>&);
    virtual void builtInWillShow();
    virtual void builtInDidShow();
    virtual void builtInWillHide();
    virtual void builtInDidHide();

    // presentFromRect's arguments as the class tables carry them, and back.
    static pf::Arguments presentArguments(const pf::Rect&, const std::shared_ptr<pf::View>&);
    static pf::Rect presentedRect(const pf::Arguments&);
    static std::shared_ptr<pf::View> presentedView(const pf::Arguments&);

    // The entry the base class's table holds for the selector (a decoration of it, or its own body).
    pf::Value callBase(const char* selector, const pf::Arguments&, const std::function<void()>& body);
    // The entry the receiver's class table holds, else the body.
    pf::Value dispatchStep(const char* selector, const pf::Arguments&, const std::function<void()>& body);

private:
    std::shared_ptr<KRAnnotationPopoverViewController> self()
    {
        return std::static_pointer_cast<KRAnnotationPopoverViewController>(shared_from_this());
    }
    // Where presentFromRect puts the popover's anchor, and the position it chooses.
    struct Placement {
        int32_t position;
        pf::Point point;
    };
    Placement placementFor(const pf::Rect&, pf::View&);

    std::shared_ptr<KRAnnotationProtocol> m_annotation;
    std::shared_ptr<KRAnnotationTheme> m_theme;
    std::weak_ptr<KRAnnotationPopoverViewControllerDelegate> m_delegate;
    int32_t m_position { 0 };
    std::shared_ptr<pf::View> m_presentationView;
    pf::Rect m_presentationRect { pf::Rect::null() };
    std::shared_ptr<KRTouchOutsideViewGestureRecognizer> m_hideRecognizer;
    pf::NotificationCenter::Token m_hideObserver;
    // From presentation to the end of the fade-out.
    std::shared_ptr<KRAnnotationPopoverViewController> m_selfHold;
    // Counts presentations, so the end of a fade-out that a new presentation overtook leaves the popover shown.
    uint64_t m_presentations { 0 };
};
