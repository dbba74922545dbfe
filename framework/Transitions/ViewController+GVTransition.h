#pragma once

#include "platform/ui/ViewController.h"

class GVTransition;

// A controller that wants to hear when a transition around it is prepared and cleaned up.
class GVTransitionObserving {
public:
    virtual ~GVTransitionObserving() = default;
    virtual void prepareForTransition(GVTransition&) { }
    virtual void cleanupAfterTransition(GVTransition&) { }
};

// Carries a transition's prepare and clean-up notices to the controller and down the tree of its child
// controllers, parents before children; each controller that observes transitions hears them. The child lists must
// not change during such a pass.
namespace ViewController_GVTransition {

void prepareForTransition(pf::ViewController&, GVTransition&);
void cleanupAfterTransition(pf::ViewController&, GVTransition&);

} // namespace ViewController_GVTransition
