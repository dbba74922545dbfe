/*
 * Runs one transition from a delayed start to a single end. beginTransition leads through
 * beginAnimation to the animated or the immediate path; the animated one prepares the views and
 * opens a view animation block around performTransition. Start and stop callbacks of view and
 * layer animations feed one set of running identities, and when it empties, transitionDidEnd tells
 * the parent, the delegate and the completion block. Once m_ended is set, later callbacks do
 * nothing. The transition must be owned by a shared_ptr, since these steps take references to it.
 */
#include "framework/Transitions/GVTransition.h"

#include "framework/Transitions/ViewController+GVTransition.h"
#include "framework/Utilities/GVPlatform.h"
#include "framework/Utilities/GVStopWatch.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/dispatch/DelayedPerform.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>

namespace {

// The environment's multiplier of every transition's duration: 0 (unchanged) when absent, not a number, or not
// finite, so that a stray "inf" cannot make a transition that never ends.
double durationMultiplier()
{
    const char* text = std::getenv("TRANSITION_DURATION_MULTIPLIER");
    if (!text)
        return 0;
    char* end = nullptr;
    float value = std::strtof(text, &end);
    // strtof stops at the first character it cannot use, so "2x" counts as 2; text that does not
    // begin with a number gives 0.
    if (end == text || !std::isfinite(value))
        return 0;
    return value;
}

// The address of this variable, not its text, stands for the view animation in m_animations, where
// it cannot coincide with the address of a pf::Animation.
const char* const automaticTransitionsName = "GVTransitionAutomaticTransitions";

} // namespace

GVTransition::GVTransition() = default;

GVTransition::~GVTransition() = default;

std::shared_ptr<GVTransition> GVTransition::transition()
{
    auto transition = std::make_shared<GVTransition>();
    return transition;
}

std::shared_ptr<GVTransition> GVTransition::transitionWithAnimations(
    AnimationsBlock animations, CompletionBlock completion)
{
    auto transition = std::make_shared<GVTransition>();
    transition->initWithAnimations(std::move(animations), std::move(completion));
    return transition;
}

void GVTransition::initWithAnimations(AnimationsBlock animations, CompletionBlock completion)
{
    if (!isRel0400OrLater())
        pf::Exception::raise(pf::InternalInconsistencyException, "Block-based transitions need release 4.0 or later");
    m_shouldAllowInterfaceRotation = false;
    m_animationsBlock = std::move(animations);
    m_completion = std::move(completion);
}

std::shared_ptr<GVTransition> GVTransition::makeInstance() const
{
    return std::make_shared<GVTransition>();
}

// Takes over the settings but not the run state (m_started, m_ended, m_animations, m_view). A user
// info dictionary that already exists is shared, so a key set through one transition shows in the
// other. A subclass with settings of its own overrides this together with makeInstance.
void GVTransition::copyConfigurationTo(GVTransition& copy) const
{
    copy.m_identifier = m_identifier;
    copy.m_parentViewController = m_parentViewController;
    copy.m_delegate = m_delegate;
    copy.m_duration = m_duration;
    copy.m_delay = m_delay;
    copy.m_useSnapshots = m_useSnapshots;
    copy.m_animated = m_animated;
    copy.m_setup = m_setup;
    copy.m_animationsBlock = m_animationsBlock;
    copy.m_completion = m_completion;
    copy.m_mutableUserInfo = m_mutableUserInfo;
    copy.m_shouldAllowInterfaceRotation = m_shouldAllowInterfaceRotation;
}

std::shared_ptr<GVTransition> GVTransition::copy() const
{
    auto copy = makeInstance();
    copyConfigurationTo(*copy);
    return copy;
}

std::shared_ptr<GVStopWatch>& GVTransition::stopWatch()
{
    static std::shared_ptr<GVStopWatch> watch;
    return watch;
}

// The environment is read on each call. With 0.3 set, a multiplier of 2 gives 0.6; a negative one
// gives a duration below zero, which isAnimated() turns into the immediate path.
double GVTransition::duration() const
{
    double multiplier = durationMultiplier();
    return multiplier == 0 ? m_duration : m_duration * multiplier;
}

std::shared_ptr<pf::View> GVTransition::parentView() const
{
    if (!m_parentViewController || !m_parentViewController->isViewLoaded())
        return nullptr;
    return m_parentViewController->view();
}

bool GVTransition::isAnimated() const
{
    if (!m_animated || !(duration() > 0))
        return false;
    auto view = parentView();
    return view && view->window();
}

bool GVTransition::shouldPerformTransition()
{
    if (auto parent = std::dynamic_pointer_cast<GVTransitionParent>(m_parentViewController))
        return parent->shouldPerformChildTransition(*this).value_or(true);
    return true;
}

pf::Rect GVTransition::transitionRect()
{
    auto delegate = this->delegate();
    auto view = parentView();
    if (delegate && view) {
        if (auto rect = delegate->transitionRectInView(*view, *this))
            return *rect;
    }
    return {};
}

void GVTransition::beginTransition()
{
    if (auto& watch = stopWatch())
        watch->reset();
    if (!m_parentViewController)
        pf::throwInvalidParameter("self.parentViewController");
    // Without a loaded view there is nothing to animate: the delay is skipped and, while the view
    // stays unloaded, isAnimated() picks the immediate path.
    if (!m_parentViewController->isViewLoaded()) {
        beginAnimation();
        return;
    }
    auto keep = self();
    pf::dispatch::performAfterDelay(this, "beginAnimation", m_delay, [keep] { keep->beginAnimation(); });
}

void GVTransition::beginAnimation()
{
    // A refusal stops here, with no notification and no completion call.
    if (!shouldPerformTransition())
        return;
    if (isAnimated())
        performAnimatedTransition();
    else
        performNonAnimatedTransition();
}

void GVTransition::performAnimatedTransition()
{
    notifyTransitionWillStart();
    if (m_setup)
        m_setup(*this);
    // Preparation stays outside the animation block, so starting positions set in it take effect
    // at once; the changes made by performTransition and m_animationsBlock below are the animated
    // ones.
    prepareTransition();
    prepareViewControllers();
    auto weak = std::weak_ptr<GVTransition>(self());
    pf::View::beginAnimations(automaticTransitionsName);
    pf::View::setAnimationDuration(duration());
    pf::View::setAnimationDelegate(shared_from_this());
    pf::View::setAnimationWillStartHandler([weak](const pf::String& name, void* context) {
        if (auto transition = weak.lock())
            transition->viewAnimationDidStart(name, context);
    });
    pf::View::setAnimationDidStopHandler([weak](const pf::String& name, bool finished, void* context) {
        if (auto transition = weak.lock())
            transition->viewAnimationDidStop(name, finished, context);
    });
    performTransition();
    if (m_animationsBlock)
        m_animationsBlock();
    pf::View::commitAnimations();
}

// Goes straight to the end without start notices, m_setup or prepareTransition; the end handlers
// get finished = false, since no animation ran.
void GVTransition::performNonAnimatedTransition()
{
    m_animationsFinished = false;
    transitionDidEnd();
}

void GVTransition::prepareTransition()
{
    auto parent = parentView();
    if (!parent)
        return;
    m_view = pf::View::create(parent->bounds());
    m_view->setClipsToBounds(true);
    parent->addSubview(m_view);
}

void GVTransition::performTransition()
{
    // Inside an animated run nothing ends here: the view animation around the blocks' changes ends the run when it
    // stops, so the transition ends once, after its animations.
    m_drivenByViewAnimation = true;
}

void GVTransition::cleanupTransition()
{
    if (m_view)
        m_view->removeFromSuperview();
}

void GVTransition::prepareViewControllers()
{
    if (m_parentViewController)
        ViewController_GVTransition::prepareForTransition(*m_parentViewController, *this);
}

void GVTransition::cleanupViewControllers()
{
    if (m_parentViewController)
        ViewController_GVTransition::cleanupAfterTransition(*m_parentViewController, *this);
}

// Identities are addresses, so a stop has to bring the same one as its start. The first start
// marks the whole run as started.
void GVTransition::animationStarted(const void* identity)
{
    if (m_ended)
        return;
    m_animations.insert(identity);
    if (!m_started)
        transitionDidStart();
}

// One interrupted animation makes the whole result false. With A and B running, the stop of A
// leaves B in the set and the run goes on; the stop of B empties the set, cleans up and ends it.
void GVTransition::animationEnded(const void* identity, bool finished)
{
    if (m_ended)
        return;
    m_animationsFinished = m_animationsFinished && finished;
    m_animations.erase(identity);
    if (m_animations.empty()) {
        cleanupTransition();
        transitionDidEnd();
    }
}

void GVTransition::viewAnimationDidStart(const pf::String&, void*)
{
    animationStarted(&automaticTransitionsName);
}

// Without m_drivenByViewAnimation, which the base performTransition sets, a stop that had no start
// is ignored: a run made of layer animations must not end before they have begun. The finished
// flag is not used, so an interrupted view animation still counts as finished.
void GVTransition::viewAnimationDidStop(const pf::String&, bool, void*)
{
    const void* identity = &automaticTransitionsName;
    if (!m_started) {
        if (!m_drivenByViewAnimation)
            return;
        // A stop without a start (a view animation with nothing to animate) counts as both.
        animationStarted(identity);
    }
    animationEnded(identity, true);
}

void GVTransition::animationDidStart(pf::Animation& animation)
{
    animationStarted(&animation);
}

void GVTransition::animationDidStop(pf::Animation& animation, bool finished)
{
    animationEnded(&animation, finished);
}

void GVTransition::transitionDidStart()
{
    if (auto& watch = stopWatch())
        watch->reportWithMarker("transitionDidStart");
    m_started = true;
    notifyTransitionDidStart();
}

void GVTransition::transitionDidEnd()
{
    if (m_ended)
        return;
    // Set before the handlers run, so one that leads back here returns at once. keep holds the
    // transition while they drop their references, and the result is read into a local first.
    m_ended = true;
    auto keep = self();
    m_started = false;
    bool finished = m_animationsFinished;
    cleanupViewControllers();
    notifyTransitionDidEnd();
    if (m_completion)
        m_completion(finished);
    // The container leaves the parent on every path, also when no clean-up ran.
    if (m_view)
        m_view->removeFromSuperview();
    m_view = nullptr;
}

void GVTransition::notifyTransitionWillStart()
{
    if (auto parent = std::dynamic_pointer_cast<GVTransitionParent>(m_parentViewController))
        parent->childTransitionWillStart(*this);
    if (auto delegate = this->delegate())
        delegate->transitionWillStart(*this);
}

void GVTransition::notifyTransitionDidStart()
{
    if (auto parent = std::dynamic_pointer_cast<GVTransitionParent>(m_parentViewController))
        parent->childTransitionDidStart(*this);
    if (auto delegate = this->delegate())
        delegate->transitionDidStart(*this);
}

void GVTransition::notifyTransitionDidEnd()
{
    // The parent drops its reference in its handler.
    auto keep = self();
    bool finished = m_animationsFinished;
    // A local reference, so the parent lives through its handler even if that clears
    // m_parentViewController.
    auto parentController = m_parentViewController;
    if (auto parent = std::dynamic_pointer_cast<GVTransitionParent>(parentController))
        parent->childTransitionDidComplete(*this, finished);
    if (auto delegate = this->delegate())
        delegate->transitionDidComplete(*this, finished);
}

// Walks up the containment chain: a grandchild leads to the child, then to the parent, and gives
// 3, as the parent itself does. A null controller, or a chain that ends without meeting the
// parent, gives 0.
int64_t GVTransition::roleForViewController(const std::shared_ptr<pf::ViewController>& controller)
{
    if (!controller)
        return 0;
    if (controller == m_parentViewController)
        return 3;
    auto parent = ViewController_gv_ViewControllerContaining::gv_parentViewController(*controller);
    if (!parent)
        return 0;
    return roleForViewController(parent);
}

void GVTransition::setUserInfoObject(const pf::Value& object, const pf::String& key)
{
    mutableUserInfoCreateIfNeeded(true)->set(key, object);
}

std::shared_ptr<pf::Dictionary> GVTransition::mutableUserInfoCreateIfNeeded(bool create)
{
    if (!m_mutableUserInfo && create)
        m_mutableUserInfo = std::make_shared<pf::Dictionary>();
    return m_mutableUserInfo;
}

// Returned by value; nullopt, unlike an empty dictionary, means that none has been created.
std::optional<pf::Dictionary> GVTransition::userInfo() const
{
    if (!m_mutableUserInfo)
        return std::nullopt;
    return *m_mutableUserInfo;
}
