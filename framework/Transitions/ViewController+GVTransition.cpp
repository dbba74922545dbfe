/*
 * Passes a transition's prepare and clean-up notices through a controller tree by recursion, depth
 * first. A controller that does not observe transitions gets no call, but the walk still goes on
 * to its children. Clean-up runs in the same parent-first order as prepare, not in reverse, so an
 * observer cannot count on its children being cleaned up before it.
 */
#include "framework/Transitions/ViewController+GVTransition.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"

namespace ViewController_GVTransition {

void prepareForTransition(pf::ViewController& controller, GVTransition& transition)
{
    if (auto* observer = dynamic_cast<GVTransitionObserving*>(&controller))
        observer->prepareForTransition(transition);
    for (const auto& child : ViewController_gv_ViewControllerContaining::gv_childViewControllers(controller))
        prepareForTransition(*child, transition);
}

void cleanupAfterTransition(pf::ViewController& controller, GVTransition& transition)
{
    if (auto* observer = dynamic_cast<GVTransitionObserving*>(&controller))
        observer->cleanupAfterTransition(transition);
    for (const auto& child : ViewController_gv_ViewControllerContaining::gv_childViewControllers(controller))
        cleanupAfterTransition(*child, transition);
}

} // namespace ViewController_GVTransition
