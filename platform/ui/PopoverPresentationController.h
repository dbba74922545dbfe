#pragma once

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

namespace pf {

class PopoverPresentationController;

class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    // Asked only where a popover does not fit: a horizontally compact environment. The style to show in instead;
    // None keeps the popover; no answer gives the platform's full screen.
    virtual std::optional<ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        PopoverPresentationController&)
    {
        return std::nullopt;
    }
    // Told just before every presentation with the style it is shown in: Popover when it stays a popover. The
    // coordinator's alongside animations run with the presentation and its completions after it.
    virtual void willPresentWithAdaptiveStyle(
        PopoverPresentationController&, ModalPresentationStyle, TransitionCoordinator&)
    {
    }
    // Told after a tap outside the popover dismissed it (not after a dismissal the code asked for).
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) { }
};

// Where a controller presented in the popover style points, and how that presentation adapts. Made by the
// presented controller when its style becomes Popover; holds its presented controller weakly. While the popover is
// shown, it sits over the window of the source view with its arrow at the source rectangle, a tap outside
// dismisses it, and the presenting controller's view stays in place. Main thread only.
class PopoverPresentationController : public Object, public PopoverControllerDelegate {
public:
    explicit PopoverPresentationController(std::weak_ptr<ViewController> presented);

    std::shared_ptr<ViewController> presentedViewController() const { return m_presented.lock(); }
    std::shared_ptr<ViewController> presentingViewController() const;

    // Held weakly: the view belongs to the presenter's tree.
    std::shared_ptr<View> sourceView() const { return m_sourceView.lock(); }
    void setSourceView(const std::shared_ptr<View>& view) { m_sourceView = view; }
    // In the source view's bounds space; the zero rectangle means the whole bounds.
    Rect sourceRect() const { return m_sourceRect; }
    void setSourceRect(const Rect& rect) { m_sourceRect = rect; }
    uint64_t permittedArrowDirections() const { return m_permittedArrowDirections; }
    void setPermittedArrowDirections(uint64_t directions) { m_permittedArrowDirections = directions; }
    // The direction the shown popover's arrow took; unknown before it shows.
    uint64_t arrowDirection() const { return m_popover ? m_popover->popoverArrowDirection() : m_arrowDirection; }

    std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<PopoverPresentationControllerDelegate>& delegate) { m_delegate = delegate; }

    // Traits the adaptation reads instead of the presenting controller's.
    const std::optional<TraitCollection>& overrideTraitCollection() const { return m_overrideTraits; }
    void setOverrideTraitCollection(std::optional<TraitCollection> traits) { m_overrideTraits = traits; }

    // The style a presentation from `presenting` shows in: Popover unless the environment is horizontally compact
    // (the traits, else the device idiom), where the delegate's answer or full screen wins.
    ModalPresentationStyle adaptedStyle(const ViewController& presenting);

    // While the popover shows: the view holding it, in the source view's window.
    std::shared_ptr<View> popoverView() const { return m_popover ? m_popover->popoverView() : nullptr; }

    void popoverControllerDidDismissPopover(PopoverController&) override;

    String className() const override { return "PopoverPresentationController"; }

private:
    friend class ViewController;
    // Puts the presented controller's view in a popover at the source; raises without a source in a window.
    void show();
    void hide();

    std::weak_ptr<ViewController> m_presented;
    std::weak_ptr<View> m_sourceView;
    Rect m_sourceRect;
    uint64_t m_permittedArrowDirections { PopoverArrowDirectionAny };
    uint64_t m_arrowDirection { PopoverArrowDirectionUnknown };
    std::weak_ptr<PopoverPresentationControllerDelegate> m_delegate;
    std::optional<TraitCollection> m_overrideTraits;
    // Only while shown: it holds the presented controller.
    std::shared_ptr<PopoverController> m_popover;
};

} // namespace pf
