/*
 * Decides which style a popover presentation shows in and runs a PopoverController while it is up.
 * show() builds that controller, presents it at the source and then listens as its delegate, while
 * hide() detaches, dismisses and drops it. A tap outside comes back through
 * popoverControllerDidDismissPopover, which runs the dismissal on the presenting controller and
 * tells the delegate from the callback it passes along.
 */
#include "platform/ui/PopoverPresentationController.h"

#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"

namespace pf {

PopoverPresentationController::PopoverPresentationController(std::weak_ptr<ViewController> presented)
    : m_presented(std::move(presented))
{
}

std::shared_ptr<ViewController> PopoverPresentationController::presentingViewController() const
{
    auto presented = m_presented.lock();
    return presented ? presented->presentingViewController() : nullptr;
}

ModalPresentationStyle PopoverPresentationController::adaptedStyle(const ViewController& presenting)
{
    TraitCollection traits = m_overrideTraits.value_or(presenting.traitCollection());
    // With no size class given, the device decides: anything but a pad counts as compact.
    bool compact = traits.horizontalSizeClass == UserInterfaceSizeClass::Unspecified
        ? Device::current().idiom() != UserInterfaceIdiom::Pad
        : traits.horizontalSizeClass == UserInterfaceSizeClass::Compact;
    if (!compact)
        return ModalPresentationStyle::Popover;
    auto delegate = m_delegate.lock();
    // A delegate that is gone and one that gives no answer end the same way, in full screen.
    auto answer = delegate ? delegate->adaptivePresentationStyleForPresentationController(*this) : std::nullopt;
    if (!answer)
        return ModalPresentationStyle::FullScreen;
    return *answer == ModalPresentationStyle::None ? ModalPresentationStyle::Popover : *answer;
}

void PopoverPresentationController::show()
{
    auto presented = m_presented.lock();
    auto source = m_sourceView.lock();
    if (!presented || !source)
        Exception::raise(InternalInconsistencyException, "A popover presentation needs a source view.");
    auto popover = PopoverController::create(presented);
    popover->setPopoverContentSize(presented->preferredContentSize());
    // Both sides must be zero to mean the whole bounds; a 0 x 20 rectangle is used as it is.
    Rect anchor = m_sourceRect.size.width == 0 && m_sourceRect.size.height == 0 ? source->bounds() : m_sourceRect;
    popover->presentPopoverFromRect(anchor, source, m_permittedArrowDirections, false);
    popover->setDelegate(std::static_pointer_cast<PopoverPresentationController>(shared_from_this()));
    // Stored last, so a presentation that raises leaves the member empty and hide() has nothing to
    // undo.
    m_popover = popover;
}

void PopoverPresentationController::hide()
{
    if (!m_popover)
        return;
    // Saved because arrowDirection() answers from this member once the popover is gone.
    m_arrowDirection = m_popover->popoverArrowDirection();
    m_popover->setDelegate(nullptr);
    m_popover->dismissPopoverAnimated(false);
    m_popover.reset();
}

void PopoverPresentationController::popoverControllerDidDismissPopover(PopoverController&)
{
    // Keeps this object alive until the method returns, whatever the dismissal releases.
    auto keep = std::static_pointer_cast<PopoverPresentationController>(shared_from_this());
    auto presenting = presentingViewController();
    // Without a presenter there is no dismissal to run, so the popover is taken down and the
    // delegate is not told.
    if (!presenting) {
        hide();
        return;
    }
    std::weak_ptr<PopoverPresentationController> weakSelf = keep;
    presenting->runDismissal(true, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate())
            delegate->popoverPresentationControllerDidDismissPopover(*self);
    });
}

} // namespace pf
