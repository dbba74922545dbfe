/*
 * Replaces one child controller's view with another's inside the parent controller's view. With a
 * container, prepareTransition moves the live views or their snapshots into it, and
 * cleanupTransition puts the live incoming view back into the parent. The non-animated path swaps
 * the two views directly. Both paths bracket the change with beginAppearanceTransition and
 * endAppearanceTransition, and transitionDidEnd lets go of the controllers and snapshots.
 */
#include "framework/Transitions/GVViewControllerTransition.h"

#include "framework/Views/View+GVAdditions.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Window.h"

GVViewControllerTransition::GVViewControllerTransition()
    : GVViewControllerTransition(false)
{
}

GVViewControllerTransition::GVViewControllerTransition(bool animated)
{
    // The base starts with its animated flag on; a default-made instance of this class has it off.
    setAnimated(animated);
}

std::shared_ptr<GVViewControllerTransition> GVViewControllerTransition::transition()
{
    return std::make_shared<GVViewControllerTransition>();
}

std::shared_ptr<GVTransition> GVViewControllerTransition::makeInstance() const
{
    return std::make_shared<GVViewControllerTransition>();
}

void GVViewControllerTransition::copyConfigurationTo(GVTransition& copy) const
{
    GVTransition::copyConfigurationTo(copy);
    // The cast relies on makeInstance, so a subclass that overrides it has to return this class or
    // one derived from it.
    auto& transition = static_cast<GVViewControllerTransition&>(copy);
    transition.m_fromViewController = m_fromViewController;
    transition.m_toViewController = m_toViewController;
    // The copy shares the snapshot views themselves; no new images are taken for it.
    transition.m_fromViewSnapshot = m_fromViewSnapshot;
    transition.m_toViewSnapshot = m_toViewSnapshot;
}

pf::String GVViewControllerTransition::description() const
{
    auto describe = [](const std::shared_ptr<pf::ViewController>& controller) -> pf::String {
        return controller ? controller->description() : pf::String("(null)");
    };
    return GVTransition::description() + "\nfromViewController:" + describe(m_fromViewController)
        + "\ntoViewController:" + describe(m_toViewController);
}

void GVViewControllerTransition::setReverse(bool reverse)
{
    bool changed = reverse != isReverse();
    GVTransition::setReverse(reverse);
    // Cached snapshots are dropped only when the direction really changes; setting the same value
    // again keeps them.
    if (changed) {
        m_toViewSnapshot = nullptr;
        m_fromViewSnapshot = nullptr;
    }
}

std::shared_ptr<pf::ImageView> GVViewControllerTransition::snapshotOf(
    const std::shared_ptr<pf::ViewController>& controller)
{
    // A missing controller, view or image gives null. The callers cache only what they get, so a
    // null result is tried again on the next request.
    if (!controller)
        return nullptr;
    auto view = controller->view();
    auto image = view ? View_GVAdditions::imageSnapshot(*view) : nullptr;
    if (!image)
        return nullptr;
    auto snapshot = std::make_shared<pf::ImageView>(image);
    snapshot->setFrame(view->frame());
    return snapshot;
}

std::shared_ptr<pf::ImageView> GVViewControllerTransition::fromViewSnapshot()
{
    if (!m_fromViewSnapshot)
        m_fromViewSnapshot = snapshotOf(m_fromViewController);
    return m_fromViewSnapshot;
}

std::shared_ptr<pf::ImageView> GVViewControllerTransition::toViewSnapshot()
{
    if (!m_toViewSnapshot)
        m_toViewSnapshot = snapshotOf(m_toViewController);
    return m_toViewSnapshot;
}

std::shared_ptr<pf::View> GVViewControllerTransition::fromView()
{
    // With snapshots on, a failed snapshot gives null here and does not fall back to the live
    // view.
    if (useSnapshots())
        return fromViewSnapshot();
    return m_fromViewController ? m_fromViewController->view() : nullptr;
}

std::shared_ptr<pf::View> GVViewControllerTransition::toView()
{
    if (useSnapshots())
        return toViewSnapshot();
    return m_toViewController ? m_toViewController->view() : nullptr;
}

void GVViewControllerTransition::beginTransition()
{
    // Both controllers are checked before the base begins anything, because prepareTransition and
    // cleanupTransition use them without a null test.
    if (!m_fromViewController)
        pf::throwInvalidParameter("self.fromViewController");
    if (!m_toViewController)
        pf::throwInvalidParameter("self.toViewController");
    GVTransition::beginTransition();
}

void GVViewControllerTransition::loadToView()
{
    if (!m_toViewController || !m_toViewController->view())
        pf::throwInvalidParameter("toView");
}

void GVViewControllerTransition::prepareTransition()
{
    // The base goes first because it makes the container that view() answers.
    GVTransition::prepareTransition();
    auto parent = parentView();
    auto container = view();
    auto fromControllerView = m_fromViewController->view();
    // The container goes just above the outgoing controller's own view, so siblings above it stay above.
    if (container && parent && fromControllerView->superview() == parent)
        parent->insertSubviewAbove(container, fromControllerView.get());
    loadToView();
    auto toControllerView = m_toViewController->view();
    pf::Rect fromFrame = fromControllerView->frame();
    if (container)
        container->setFrame(fromFrame);
    // The container has to have its frame before this conversion. With an outgoing frame of (0,
    // 44, 320, 416) in the parent, the container takes that frame and both views get (0, 0, 320,
    // 416) inside it.
    pf::Rect inContainer = container && parent ? container->convertRectFromView(fromFrame, parent.get()) : fromFrame;
    fromControllerView->setFrame(inContainer);
    toControllerView->setFrame(inContainer);
    // The controllers are told before their views change superview.
    beginAppearanceTransition();
    // A snapshot not yet cached is taken here, after both live views have received their frames
    // for the container.
    auto from = fromView();
    auto to = toView();
    // They differ only when a snapshot stands in, and then the live view must leave the screen or
    // it would show beside its picture.
    if (from && from != fromControllerView) {
        fromControllerView->removeFromSuperview();
        // The snapshot was framed where the view stood in the parent; in the container it stands where the live
        // view would.
        from->setFrame(inContainer);
    }
    if (to && to != toControllerView)
        to->setFrame(inContainer);
    // The outgoing view is added first, so the incoming one lies on top of it.
    if (container) {
        if (from)
            container->addSubview(from);
        if (to)
            container->addSubview(to);
    }
}

void GVViewControllerTransition::cleanupTransition()
{
    auto parent = parentView();
    auto container = view();
    auto toControllerView = m_toViewController->view();
    // This reverses the conversion made in prepareTransition: container bounds of (0, 0, 320, 416)
    // in a container at (0, 44) become (0, 44, 320, 416) in the parent.
    if (container && parent)
        toControllerView->setFrame(container->convertRectToView(container->bounds(), parent.get()));
    if (m_fromViewSnapshot)
        m_fromViewSnapshot->removeFromSuperview();
    if (m_toViewSnapshot)
        m_toViewSnapshot->removeFromSuperview();
    if (parent) {
        // The container still marks the right place among the parent's subviews, so the incoming
        // view is put there before the base cleanup takes the container away.
        if (container && container->superview() == parent)
            parent->insertSubviewAbove(toControllerView, container.get());
        else
            parent->addSubview(toControllerView);
    }
    GVTransition::cleanupTransition();
    // The end of the appearance change is reported last, when the live incoming view is in the
    // parent.
    endAppearanceTransition();
}

void GVViewControllerTransition::performNonAnimatedTransition()
{
    auto parentController = parentViewController();
    // While the parent's view is not loaded the swap is skipped and only the base step below runs.
    if (parentController && parentController->isViewLoaded()) {
        auto parent = parentController->view();
        beginAppearanceTransition();
        auto fromControllerView = m_fromViewController ? m_fromViewController->view() : nullptr;
        auto toControllerView = m_toViewController ? m_toViewController->view() : nullptr;
        if (toControllerView) {
            if (fromControllerView)
                toControllerView->setFrame(fromControllerView->frame());
            // The incoming view takes its place above the outgoing one while that is still there
            // to mark the position; otherwise it goes on top.
            if (fromControllerView && fromControllerView->superview() == parent)
                parent->insertSubviewAbove(toControllerView, fromControllerView.get());
            else
                parent->addSubview(toControllerView);
        }
        // A view that serves both controllers must not be taken out again.
        if (fromControllerView && fromControllerView != toControllerView)
            fromControllerView->removeFromSuperview();
        endAppearanceTransition();
    }
    GVTransition::performNonAnimatedTransition();
}

void GVViewControllerTransition::transitionDidEnd()
{
    // The fields are cleared after the base has ended the run, so code it calls can still ask for
    // the controllers' roles. Afterwards beginTransition throws until both controllers are set
    // again.
    GVTransition::transitionDidEnd();
    m_fromViewController = nullptr;
    m_toViewController = nullptr;
    m_fromViewSnapshot = nullptr;
    m_toViewSnapshot = nullptr;
}

int64_t GVViewControllerTransition::roleForViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    // The null test keeps a null controller from matching an empty field. The outgoing side is
    // tested first, so a controller set on both sides answers 2.
    if (controller && controller == m_fromViewController)
        return 2;
    if (controller && controller == m_toViewController)
        return 1;
    return GVTransition::roleForViewController(controller);
}

namespace {

bool parentIsOnScreen(const std::shared_ptr<pf::ViewController>& parent)
{
    // Asking isViewLoaded first avoids loading the parent's view just for this test.
    return parent && parent->isViewLoaded() && parent->view()->window();
}

} // namespace

void GVViewControllerTransition::beginAppearanceTransition()
{
    auto parent = parentViewController();
    // Without a parent view in a window the children get no appearance calls from here.
    if (!parentIsOnScreen(parent))
        return;
    bool animated = isAnimated();
    // The parent's forwarding setting chooses between the platform's begin and end pair and direct
    // calls to the will and did methods. endAppearanceTransition makes the same choice, so each
    // begin style has its matching end.
    if (parent->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers()) {
        if (m_fromViewController)
            m_fromViewController->beginAppearanceTransition(false, animated);
        if (m_toViewController)
            m_toViewController->beginAppearanceTransition(true, animated);
    } else {
        if (m_fromViewController)
            m_fromViewController->viewWillDisappear(animated);
        if (m_toViewController)
            m_toViewController->viewWillAppear(animated);
    }
}

void GVViewControllerTransition::endAppearanceTransition()
{
    auto parent = parentViewController();
    if (!parentIsOnScreen(parent))
        return;
    // Only the direct calls need the flag here; the other branch passed it on at the beginning.
    bool animated = isAnimated();
    if (parent->automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers()) {
        if (m_fromViewController)
            m_fromViewController->endAppearanceTransition();
        if (m_toViewController)
            m_toViewController->endAppearanceTransition();
    } else {
        if (m_fromViewController)
            m_fromViewController->viewDidDisappear(animated);
        if (m_toViewController)
            m_toViewController->viewDidAppear(animated);
    }
}

pf::Rect GVViewControllerTransition::fillBoundsTargetRect() const
{
    return view() ? view()->bounds() : pf::Rect();
}

pf::Transform3D GVViewControllerTransition::fillBoundsScaleTransformFromTransform(
    const pf::Transform3D& transform, const pf::Rect& sourceRect) const
{
    pf::Rect target = fillBoundsTargetRect();
    // Each axis is scaled on its own, so proportions may change: a 160 by 120 source and a 320 by
    // 480 container give 2 and 4. A source side of 0 keeps the factor 1 instead of dividing by
    // zero. Without a container the target is empty, and a source side other than 0 gets the
    // factor 0.
    double sx = sourceRect.size.width != 0 ? target.size.width / sourceRect.size.width : 1;
    double sy = sourceRect.size.height != 0 ? target.size.height / sourceRect.size.height : 1;
    return transform.scaled(sx, sy, 1);
}
