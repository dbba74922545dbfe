/*
 * Runs transitions between child controllers one at a time and tracks whether the controller is
 * visible or rotating. A request passes through selector dispatch to
 * builtInTransitionFromViewController, which prepares a copy and queues it.
 * processPendingTransitions fires the front entry when none is running, and
 * childTransitionDidComplete removes it and starts the next. User interaction is off from the
 * first transition until the queue is empty.
 */
#include "framework/View Controllers/GVViewController.h"

#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/foundation/Exception.h"
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/MethodDispatch.h"

#include <algorithm>
#include <mutex>

namespace {

const char* const transitionSelector = "_transitionFromViewController:toViewController:transition:reverse:";

// Declared noreturn, so code after a failed check can rely on the condition holding.
[[noreturn]] void contractFailure(const pf::String& reason)
{
    pf::Exception::raise(pf::InternalInconsistencyException, reason);
}

pf::String describe(const std::shared_ptr<pf::ViewController>& controller)
{
    return controller ? controller->description() : pf::String("(null)");
}

} // namespace

// Can be called repeatedly: the flag lets the registration through once. Subclass constructors
// rely on it having run in this class's constructor.
void registerGVViewControllerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVViewController>(
            "GVViewController", "ViewController", [](pf::ClassBuilder<GVViewController>& builder) {
                // The type string reads: returns an object, takes three objects and a char-sized
                // flag, here the two controllers, the transition and reverse.
                builder.method(transitionSelector, "@@:@@@c", [](GVViewController& controller, const pf::Arguments& a) {
                    // A short argument list yields empty values instead of a read past its end.
                    auto at = [&](size_t i) { return a.size() > i ? a[i] : pf::Value(); };
                    auto queued = controller.builtInTransitionFromViewController(at(0).objectAs<pf::ViewController>(),
                        at(1).objectAs<pf::ViewController>(), at(2).objectAs<GVTransition>(), at(3).boolValue());
                    return pf::Value(std::static_pointer_cast<pf::Object>(queued));
                });
            });
    });
}

GVViewController::GVViewController(const pf::String& nibName)
    : pf::ViewController(nibName)
{
    registerGVViewControllerClasses();
}

GVViewController::~GVViewController()
{
    // In a destructor this call resolves to this class's version, so a subclass override does not
    // run; subclasses must clean up their own members.
    releaseViews();
}

std::shared_ptr<GVViewController> GVViewController::create(const pf::String& nibName)
{
    auto controller = std::make_shared<GVViewController>(nibName);
    controller->initCommon();
    return controller;
}

void GVViewController::viewDidUnload()
{
    releaseViews();
    pf::ViewController::viewDidUnload();
}

void GVViewController::viewWillAppear(bool animated)
{
    pf::ViewController::viewWillAppear(animated);
    // Set after the base call here and cleared before it in viewDidDisappear, so the base's
    // disappearance handling already sees the controller as not visible.
    m_visible = true;
}

void GVViewController::viewDidDisappear(bool animated)
{
    m_visible = false;
    pf::ViewController::viewDidDisappear(animated);
}

bool GVViewController::shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation)
{
    // Any orientation is accepted unless the running transition objects; queued ones are not
    // asked.
    return !m_currentTransition || m_currentTransition->shouldAllowInterfaceRotation();
}

void GVViewController::willRotateToInterfaceOrientation(pf::InterfaceOrientation orientation, double duration)
{
    m_rotating = true;
    pf::ViewController::willRotateToInterfaceOrientation(orientation, duration);
}

void GVViewController::didRotateFromInterfaceOrientation(pf::InterfaceOrientation orientation)
{
    m_rotating = false;
    pf::ViewController::didRotateFromInterfaceOrientation(orientation);
}

// Checks the arguments before dispatch. A null from controller passes here and is rejected when
// the transition fires.
std::shared_ptr<GVViewControllerTransition> GVViewController::transitionFromViewController(
    const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
    const std::shared_ptr<GVTransition>& transition, bool reverse)
{
    if (!to)
        pf::throwInvalidParameter("toViewController");
    if (from == to)
        contractFailure("fromViewController must not be equal to toViewController");
    return _transitionFromViewController(from, to, transition, reverse);
}

std::shared_ptr<GVViewControllerTransition> GVViewController::_transitionFromViewController(
    const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
    const std::shared_ptr<GVTransition>& transition, bool reverse)
{
    // Goes by selector so that the runtime can take part in the call; the lambda supplies the
    // built-in behaviour.
    pf::Value queued = pf::dispatchMethod(*this, transitionSelector,
        { pf::Value(std::static_pointer_cast<pf::Object>(from)), pf::Value(std::static_pointer_cast<pf::Object>(to)),
            pf::Value(std::static_pointer_cast<pf::Object>(transition)), pf::Value(reverse) },
        [&] {
            return pf::Value(std::static_pointer_cast<pf::Object>(
                builtInTransitionFromViewController(from, to, transition, reverse)));
        });
    return queued.objectAs<GVViewControllerTransition>();
}

std::shared_ptr<GVViewControllerTransition> GVViewController::builtInTransitionFromViewController(
    const std::shared_ptr<pf::ViewController>& from, const std::shared_ptr<pf::ViewController>& to,
    const std::shared_ptr<GVTransition>& transition, bool reverse)
{
    // A copy, so the caller's object stays a template it can use again.
    std::shared_ptr<GVTransition> prepared = transition ? transition->copy() : GVViewControllerTransition::transition();
    // With no transition given, a default one is used and the switch happens without animation.
    if (!transition)
        prepared->setAnimated(false);
    auto typed = std::dynamic_pointer_cast<GVViewControllerTransition>(prepared);
    // Equal controllers give back the prepared object without queueing it, so it never starts. The
    // public entry point raises before this; a direct call or one by selector can get here.
    if (from == to)
        return typed;
    if (!typed)
        contractFailure(
            "To transition between two ViewControllers a subclass of ViewControllerTransition must be used");
    typed->setFromViewController(from);
    typed->setToViewController(to);
    typed->setParentViewController(self());
    typed->setReverse(reverse);
    addTransition(typed);
    return typed;
}

void GVViewController::addTransition(const std::shared_ptr<GVViewControllerTransition>& transition)
{
    m_pendingTransitions.push_back(transition);
    processPendingTransitions();
}

// The running transition stays at the front of the queue until it completes. If B is added while A
// runs, the queue is A, B and this returns at once; when A completes it is erased and B fires.
void GVViewController::processPendingTransitions()
{
    if (m_currentTransition)
        return;
    if (!m_pendingTransitions.empty()) {
        // Set before firing, so that a completion arriving from within beginTransition finds the
        // state consistent.
        m_currentTransition = m_pendingTransitions.front();
        fireTransition(m_currentTransition);
        return;
    }
    // Reached only with an empty queue, so interaction stays off between two queued transitions.
    if (isViewLoaded()) {
        view()->setUserInteractionEnabled(true);
        // A rotation refused while transitions ran is tried again now.
        pf::ViewController::attemptRotationToDeviceOrientation();
    }
}

// Checks the hierarchy, adds the new child and starts the transition. The order matters: the to
// controller must be a child before beginTransition runs.
void GVViewController::fireTransition(const std::shared_ptr<GVViewControllerTransition>& transition)
{
    auto from = transition->fromViewController();
    if (isViewLoaded()) {
        view()->setUserInteractionEnabled(false);
        auto parent = from ? ViewController_gv_ViewControllerContaining::gv_parentViewController(*from) : nullptr;
        // A null from controller fails here too, as its parent counts as null; past this check
        // from can be dereferenced.
        if (parent.get() != this) {
            contractFailure("GVViewControllerTransition Failed because: fromViewController.gv_parentViewController == "
                + describe(parent) + " when it should be " + description());
        }
        auto parentController = transition->parentViewController();
        auto parentView = parentController ? parentController->view() : nullptr;
        if (!parentView || !from->view()->isDescendantOfView(parentView.get())) {
            contractFailure("GVViewControllerTransition Failed because: " + describe(from)
                + "'s view must be a descendant of " + describe(parentController) + "'s view");
        }
    }
    // Catches a null from controller when the view is not loaded and the checks above were
    // skipped.
    if (!from)
        contractFailure("transition: " + transition->description() + " expected to have a fromViewController");
    if (!transition->toViewController())
        contractFailure("transition: " + transition->description() + " expected to have a toViewController");
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*this, transition->toViewController());
    transition->beginTransition();
}

void GVViewController::childTransitionDidComplete(GVTransition& transition, bool)
{
    // Clearing the current transition and the queue entry may release the last other references,
    // so this one keeps the object alive to the end of the method.
    auto keep = std::static_pointer_cast<GVTransition>(transition.shared_from_this());
    transition.setParentViewController(nullptr);
    if (auto typed = dynamic_cast<GVViewControllerTransition*>(&transition)) {
        // Completes the parent change begun by gv_addChildViewController in fireTransition.
        if (auto to = typed->toViewController())
            to->didMoveToParentViewController(this);
    }
    // Must be cleared before processPendingTransitions, which returns early while a transition is
    // current.
    m_currentTransition = nullptr;
    auto it = std::find_if(m_pendingTransitions.begin(), m_pendingTransitions.end(),
        [&](const auto& pending) { return pending.get() == &transition; });
    // The finished transition must leave the queue before the next pass, or it would be fired
    // again.
    if (it != m_pendingTransitions.end())
        m_pendingTransitions.erase(it);
    processPendingTransitions();
}
