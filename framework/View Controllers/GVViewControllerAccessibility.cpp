/*
 * Wraps the base view controller's inner queuing step through the runtime, handing its result back
 * unchanged and scheduling one screen-changed notice for each request that returns.
 */
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "platform/dispatch/Queue.h"

namespace {

constexpr const char* name = "GVViewControllerAccessibility";
constexpr const char* transitionSelector = "_transitionFromViewController:toViewController:transition:reverse:";

// The base view controller: a child transition tells the screen reader, a moment later, that the screen changed.
class GVViewControllerAccessibility : public GVAccessibilitySafeCategory { };

void describe(pf::ClassBuilder<GVViewControllerAccessibility>& builder)
{
    builder.anyReceiverMethod(transitionSelector, "@@:@@@c", [](pf::Object* receiver, const pf::Arguments& arguments) {
        // The wrapped step runs first, so a request that raises schedules no notice.
        pf::Value queued = GVAXPerformSuper(name, transitionSelector, receiver, arguments);
        // The 0.25 seconds count from the request, not from the transition's end. The block
        // captures nothing, so it keeps neither controller nor transition alive.
        pf::dispatch::Queue::main()->after(0.25, [] { GVAXPostScreenChanged(); });
        return queued;
    });
}

} // namespace

void registerGVViewControllerAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVViewControllerAccessibility>(
        registry, name, "GVViewController", &describe);
}
