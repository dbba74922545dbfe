/*
 * Carries a flip view as its own view, hands it frames, a start picture and an end controller on
 * opening, and passes its progress on to a delegate. Opening copies the stored settings into the
 * flip, puts it in the container and starts it; closing starts the reverse flip and detaches the
 * child. The flip reports back at the middle and end of each run, and the last report takes it out
 * of the container. End frames go through the margin rule before the flip gets them.
 */
#include "framework/Transitions/GVFlipTransitionController.h"

#include "framework/Utilities/GVGeometry.h"

GVFlipTransitionController::~GVFlipTransitionController()
{
    // Asking for the view would load one, so an unloaded controller leaves it alone. A loaded flip
    // can outlive the controller while its animations hold it.
    if (isViewLoaded()) {
        if (auto flip = std::dynamic_pointer_cast<GVFlipViewTransition>(view()))
            flip->setDelegate(nullptr);
    }
}

std::shared_ptr<GVFlipViewTransition> GVFlipTransitionController::flipView()
{
    return std::dynamic_pointer_cast<GVFlipViewTransition>(view());
}

void GVFlipTransitionController::loadView()
{
    auto flip = GVFlipViewTransition::create(m_startFrame);
    flip->setAutoresizingMask(pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight);
    flip->setNoShadow(m_noShadow);
    setView(flip);
}

pf::Rect GVFlipTransitionController::modifyRect(const pf::Rect& rect, pf::View& container) const
{
    // The end frame lives in the container's bounds space, so the margins are kept there.
    pf::Rect space = container.bounds();
    pf::Rect result = rect;
    // In a container 320 wide, a rectangle at x 300 and 100 wide ends at 400, past the limit of
    // 284, so it moves to x 184.
    if (result.maxX() > space.maxX() - 36)
        result.origin.x = space.maxX() - 36 - result.size.width;
    else if (result.minX() < space.minX() + 26)
        result.origin.x = space.minX() + 26;
    if (result.maxY() > space.maxY() - 12)
        result.origin.y = space.maxY() - 12 - result.size.height;
    else if (result.minY() < space.minY() + 12)
        result.origin.y = space.minY() + 26;
    return result;
}

void GVFlipTransitionController::openInView(const std::shared_ptr<pf::View>& container)
{
    auto flip = flipView();
    flip->setFromFrame(m_startFrame);
    flip->setTransitionDuration(m_duration);
    flip->setToFrame(modifyRect(m_endFrame, *container));
    flip->setUserInteractionEnabled(true);
    // The two base classes are unrelated, so the cast across has to be dynamic; the controller
    // must be owned by a shared_ptr.
    flip->setDelegate(std::dynamic_pointer_cast<GVFlipViewTransitionDelegate>(
        std::static_pointer_cast<pf::ViewController>(shared_from_this())));
    flip->setNoShadow(m_noShadow);
    flip->setBackgroundViewColor(m_backgroundColor);
    auto start = std::make_shared<pf::ImageView>(pf::Rect());
    start->setImage(m_startImage);
    start->setContentMode(pf::ViewContentMode::ScaleToFill);
    flip->setStartView(start);
    if (m_endViewController) {
        addChildViewController(m_endViewController);
        m_endViewController->didMoveToParentViewController(this);
    }
    flip->setEndViewController(m_endViewController);
    // The flip takes its superview's bounds as it starts, so it must be in the container first.
    container->addSubview(flip);
    flip->flipOpen();
}

void GVFlipTransitionController::close()
{
    // Must come first: starting the flip takes the end view off the card and pictures it before
    // the child is detached.
    flipView()->flipClosed();
    if (m_endViewController) {
        m_endViewController->willMoveToParentViewController(nullptr);
        m_endViewController->removeFromParentViewController();
    }
}

void GVFlipTransitionController::updateStartFrame(const pf::Rect& start)
{
    auto flip = flipView();
    flip->setFromFrame(start);
    auto superview = flip->superview();
    // Outside a container there are no bounds to keep margins in, so only the start frame changes.
    if (!superview)
        return;
    flip->setToFrame(modifyRect(GVRectCenterRectInRect(flip->toFrame(), start), *superview));
}

void GVFlipTransitionController::centerFlip()
{
    auto flip = flipView();
    pf::Rect bounds = flip->bounds();
    flip->updateCenterPoint(pf::Point(bounds.midX(), bounds.midY()));
}

void GVFlipTransitionController::flipViewOpenTransitionMidpoint(GVFlipViewTransition&)
{
    if (auto delegate = this->delegate())
        delegate->flipTransitionDidReachHalfOpen(*this);
}

void GVFlipTransitionController::flipViewOpenTransitionFinished(GVFlipViewTransition&)
{
    if (auto delegate = this->delegate())
        delegate->flipTransitionDidOpen(*this);
}

void GVFlipTransitionController::flipViewClosedTransitionMidpoint(GVFlipViewTransition&)
{
    if (auto delegate = this->delegate())
        delegate->flipTransitionDidReachHalfClosed(*this);
}

void GVFlipTransitionController::flipViewClosedTransitionFinished(GVFlipViewTransition& flip)
{
    // Removed before the delegate is told, so the delegate finds the flip already out of the
    // container.
    flip.removeFromSuperview();
    if (auto delegate = this->delegate())
        delegate->flipTransitionDidClose(*this);
}

void GVFlipTransitionController::willRotateToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration)
{
    if (auto delegate = this->delegate())
        delegate->flipTransitionWillRotateToInterfaceOrientation(*this, orientation, duration);
    pf::ViewController::willRotateToInterfaceOrientation(orientation, duration);
}

void GVFlipTransitionController::willAnimateRotationToInterfaceOrientation(
    pf::InterfaceOrientation orientation, double duration)
{
    pf::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    if (m_keepCenteredOnRotation)
        centerFlip();
}
