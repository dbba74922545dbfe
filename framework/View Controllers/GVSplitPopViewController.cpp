/*
 * Moves the left controller between a split layout and a popover as the orientation changes.
 * Appearance, rotation and layout all lead to setupModeForOrientation, which picks a mode, and the
 * two setup methods return at once if that mode is already on. m_popoverMode is the state they
 * share, and the delegate supplies and removes the bar button and is told of each switch. Taps on
 * that button arrive by selector name at onPopoverButtonClick.
 */
#include "framework/View Controllers/GVSplitPopViewController.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/PopoverController+SPI_UIPopoverController.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Control.h"

#include <mutex>

namespace {

const char* const clickAction = "onPopoverButtonClick:";

bool isLandscapeOrientation(pf::InterfaceOrientation orientation)
{
    return orientation == pf::InterfaceOrientation::LandscapeLeft
        || orientation == pf::InterfaceOrientation::LandscapeRight;
}

} // namespace

GVSplitPopViewController::GVSplitPopViewController(const pf::String& nibName)
    : GVSplitViewController(nibName)
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVSplitPopViewController>("GVSplitPopViewController",
            "GVSplitViewController", [](pf::ClassBuilder<GVSplitPopViewController>& builder) {
                // Binds the selector string to the C++ method, so a target-action call by name can
                // reach it. A call without arguments passes a null sender, which
                // onPopoverButtonClick handles.
                builder.method(clickAction, "v@:@", [](GVSplitPopViewController& controller, const pf::Arguments& a) {
                    controller.onPopoverButtonClick(a.empty() ? nullptr : a[0].objectValue());
                    return pf::Value();
                });
            });
    });
}

GVSplitPopViewController::~GVSplitPopViewController()
{
    m_delegate.reset();
    // The popover may be held elsewhere, so its link back to this controller is cut.
    if (m_popover)
        m_popover->setDelegate(nullptr);
}

std::shared_ptr<GVSplitPopViewController> GVSplitPopViewController::create(const pf::String& nibName)
{
    auto controller = std::make_shared<GVSplitPopViewController>(nibName);
    controller->initCommon();
    controller->m_style = 1;
    return controller;
}

void GVSplitPopViewController::viewWillAppear(bool animated)
{
    GVSplitViewController::viewWillAppear(animated);
    auto delegate = m_delegate.lock();
    // A delegate must be set before the view appears, since the first orientation is asked of it;
    // without one this raises.
    if (!delegate)
        pf::Exception::raise(pf::InternalInconsistencyException, className() + " needs delegate set");
    setupModeForOrientation(delegate->currentInterfaceOrientation());
}

void GVSplitPopViewController::willAnimateRotationToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    GVSplitViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    setupModeForOrientation(orientation);
}

void GVSplitPopViewController::viewDidLayoutSubviews()
{
    GVSplitViewController::viewDidLayoutSubviews();
    // Runs at every layout pass, which is cheap because an unchanged mode returns early.
    setupModeForOrientation(interfaceOrientation());
}

void GVSplitPopViewController::setEditing(bool editing, bool animated)
{
    GVSplitViewController::setEditing(editing, animated);
    // In popover mode the left controller sits in the popover and not in the left slot, so the
    // change is passed to it here.
    if (m_popoverMode && m_popover && m_popover->contentViewController())
        m_popover->contentViewController()->setEditing(editing, animated);
}

void GVSplitPopViewController::releaseViews()
{
    m_barButtonPopSource.reset();
    GVSplitViewController::releaseViews();
}

void GVSplitPopViewController::setupModeForOrientation(pf::InterfaceOrientation orientation)
{
    // Landscape always means split, and m_forceSplit extends that to the other orientations.
    if (isLandscapeOrientation(orientation) || m_forceSplit)
        setupSplitMode();
    else
        setupPopoverMode();
}

void GVSplitPopViewController::setupPopoverMode()
{
    if (m_popoverMode)
        return;
    // Set before the delegate is called, so that a layout pass started from there finds the mode
    // already on and does not repeat the setup.
    m_popoverMode = true;
    m_barButtonPopSource.reset();
    m_popover.reset();
    auto delegate = m_delegate.lock();
    m_barButtonPopSource = delegate ? delegate->addBarButtonItemForPopover(*this) : nullptr;
    if (m_barButtonPopSource) {
        // An item with a control as its custom view gets the action attached to that control; any
        // other item carries the target and action itself. Both end in onPopoverButtonClick.
        if (auto control = std::dynamic_pointer_cast<pf::Control>(m_barButtonPopSource->customView())) {
            control->addTarget(shared_from_this(), clickAction, pf::ControlEventTouchUpInside);
        } else {
            m_barButtonPopSource->setTarget(shared_from_this());
            m_barButtonPopSource->setAction(clickAction);
        }
    }
    if (isPad()) {
        // The local reference keeps the controller alive while it leaves its parent, becomes the
        // popover's content and is cleared from the left slot. Off the pad this block is skipped:
        // the left controller stays where it is and no popover exists.
        auto left = leftViewController();
        if (left)
            left->removeFromParentViewController();
        m_popover = pf::PopoverController::create(left);
        m_popover->setDelegate(self());
        if (m_popoverBackgroundViewClass)
            m_popover->setPopoverBackgroundViewClass(m_popoverBackgroundViewClass);
        if (m_style == 1)
            PopoverController_SPI_UIPopoverController::spi_setPopoverBackgroundStyleClear(*m_popover);
        setLeftViewController(nullptr);
    }
    if (m_popover)
        m_popover->setPopoverContentSize(m_popoverContentSize);
    // Sent last, when the popover is ready, and also sent on a phone, where there is none.
    if (delegate)
        delegate->splitPopViewControllerDidSwitchToPopover(*this, true);
}

void GVSplitPopViewController::setupSplitMode()
{
    if (!m_popoverMode)
        return;
    // Holds the controller until the method ends, in case a delegate call drops the last outside
    // reference.
    auto keep = self();
    if (m_popover) {
        auto content = m_popover->contentViewController();
        setLeftViewController(content);
        // Added as a child only if setLeftViewController has not already made this controller its
        // parent.
        if (content && content->parentViewController().get() != this)
            addChildViewController(content);
    }
    m_popoverMode = false;
    auto delegate = m_delegate.lock();
    if (delegate)
        delegate->removeBarButtonItemForPopover(*this, m_barButtonPopSource);
    m_barButtonPopSource.reset();
    if (m_popover) {
        m_popover->dismissPopoverAnimated(false);
        // Cut before the release, so a popover still held elsewhere no longer reports to this
        // controller.
        m_popover->setDelegate(nullptr);
        m_popover.reset();
    }
    if (delegate)
        delegate->splitPopViewControllerDidSwitchToPopover(*this, false);
}

void GVSplitPopViewController::dismissPopoverAnimated(bool animated)
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(animated);
}

void GVSplitPopViewController::onPopoverButtonClick(const pf::ObjectRef& sender)
{
    // When the tap comes from a control inside the item, the sender is not a bar button item and
    // the cast gives null; the stored item then serves as the anchor.
    auto item = std::dynamic_pointer_cast<pf::BarButtonItem>(sender);
    if (!item)
        item = m_barButtonPopSource;
    if (!item)
        return;
    // On a phone there is no popover to open; the delegate still hears of the attempt.
    if (m_popover) {
        m_popover->presentPopoverFromBarButtonItem(*item, pf::PopoverArrowDirectionAny, true);
        // Done after presenting because, in UIKit, presenting from a bar button item fills this
        // list with views of the bar; emptying it earlier would have no lasting effect.
        m_popover->setPassthroughViews({});
    }
    if (auto delegate = m_delegate.lock())
        delegate->splitPopViewControllerShowingPopover(*this, true);
}

void GVSplitPopViewController::popoverControllerDidDismissPopover(pf::PopoverController&)
{
    // Pairs with the true sent from onPopoverButtonClick, telling the delegate that the popover is
    // no longer showing.
    if (auto delegate = m_delegate.lock())
        delegate->splitPopViewControllerShowingPopover(*this, false);
}
