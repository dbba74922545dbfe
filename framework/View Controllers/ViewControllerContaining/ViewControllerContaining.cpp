/*
 * Gives view controllers parent and child containment, with the matching appearance, rotation and
 * move callbacks, by replacing operations in the ViewController class table. load starts the
 * install when isRel0500OrLater is false: the lg_ bodies are added, then paired with the platform
 * selectors, so that a platform selector runs the body here and its lg_ selector runs what was
 * replaced. The gv_ functions dispatch by selector and so reach either the platform's containment
 * or these bodies. The fallback's state is kept in associated values of each controller: parent,
 * children, four flags, transition count and appearance state.
 */
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"

#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/runtime/ClassRegistry.h"

#include <algorithm>

using pf::Arguments;
using pf::Value;
using pf::ViewController;

namespace {

// The association keys: their addresses, not their texts, are the keys.
const pf::String kParentViewController = "lg_parentViewController";
const pf::String kChildViewControllers = "lg_childViewControllers";
const pf::String kIsBeingPresented = "lg_isBeingPresented";
const pf::String kIsBeingDismissed = "lg_isBeingDismissed";
const pf::String kIsMovingToParentViewController = "lg_isMovingToParentViewController";
const pf::String kIsMovingFromParentViewController = "lg_isMovingFromParentViewController";
const pf::String kAppearenceTransitionCount = "lg_appearenceTransitionCount";
const pf::String kAppearenceState = "lg_appearenceState";

// lg_dealloc clears a controller's state by walking this list, so a key added above must be
// entered here too, or its value is left out of that clearing.
const pf::String* const allKeys[] = { &kParentViewController, &kChildViewControllers, &kIsBeingPresented,
    &kIsBeingDismissed, &kIsMovingToParentViewController, &kIsMovingFromParentViewController,
    &kAppearenceTransitionCount, &kAppearenceState };

// Appearance states kept by the fallback.
enum AppearanceState : int64_t {
    // 0 and 1 are settled states; 2 to 5 mean a transition is under way. The four running states
    // also record the animated flag, because lg_endAppearanceTransition gets no arguments and must
    // learn from the state which did call to make.
    Disappeared = 0,
    Appeared = 1,
    AppearingNotAnimated = 2,
    AppearingAnimated = 3,
    DisappearingNotAnimated = 4,
    DisappearingAnimated = 5,
};

[[noreturn]] void assertionFailure(const pf::String& description)
{
    pf::Exception::raise(pf::InternalInconsistencyException, description);
}

// Table entries receive an untyped object. A null receiver fails the cast just like an object of
// another class, and both raise, so a body can use the reference without a check of its own.
ViewController& controllerOf(pf::Object* receiver)
{
    auto* controller = dynamic_cast<ViewController*>(receiver);
    if (!controller)
        assertionFailure("A view-controller operation needs a view controller");
    return *controller;
}

// An index past the end gives null, so a call without the argument takes the same path as a call
// that passes no controller.
std::shared_ptr<ViewController> controllerArgument(const Arguments& arguments, size_t index = 0)
{
    return arguments.size() > index ? arguments[index].objectAs<ViewController>() : nullptr;
}

bool flagArgument(const Arguments& arguments, size_t index)
{
    return arguments.size() > index && arguments[index].boolValue();
}

pf::ClassRef viewControllerClass()
{
    return pf::ClassRegistry::shared().classNamed("ViewController");
}

// Runs the entry of the view-controller table: what a message to that selector runs.
Value send(ViewController& receiver, const pf::String& selector, const Arguments& arguments = {})
{
    // The lookup starts at the ViewController class whatever the receiver's own class is, so an
    // override in a subclass is not consulted. The bodies below depend on this to reach the
    // implementation they replaced.
    auto entry = viewControllerClass();
    auto method = entry ? entry->lookUpMethod(selector) : std::nullopt;
    if (!method)
        assertionFailure(
            pf::format("%@ instances must respond to selector %@", pf::String("ViewController"), selector));
    return (*method->implementation)(&receiver, arguments);
}

// The key is taken by reference because its address identifies the slot. Pass one of the constants
// above: a literal or a copy with the same text would have another address and so name another
// slot.
bool storedFlag(const ViewController& controller, const pf::String& key)
{
    return pf::associatedObject(controller, &key).boolValue();
}

void storeFlag(const ViewController& controller, const pf::String& key, bool flag)
{
    pf::setAssociatedObject(controller, &key, Value(flag), pf::AssociationPolicy::RetainNonatomic);
}

int64_t storedInteger(const ViewController& controller, const pf::String& key)
{
    return pf::associatedObject(controller, &key).int64Value();
}

void storeInteger(const ViewController& controller, const pf::String& key, int64_t value)
{
    pf::setAssociatedObject(controller, &key, Value(value), pf::AssociationPolicy::RetainNonatomic);
}

std::shared_ptr<ViewController> lg_parentViewController(const ViewController& controller)
{
    return pf::associatedObject(controller, &kParentViewController).objectAs<ViewController>();
}

// Held weakly (assign): a child that outlives its parent reads none instead of a freed controller.
void setLg_parentViewController(const ViewController& controller, const std::shared_ptr<ViewController>& parent)
{
    pf::setAssociatedObject(
        controller, &kParentViewController, parent ? Value(parent) : Value(), pf::AssociationPolicy::Assign);
}

// Builds a new vector on each call. A loop over the result is therefore not disturbed when a
// child's callback adds or removes children, and a change to the vector counts only after
// setLg_childViewControllers stores it.
std::vector<std::shared_ptr<ViewController>> lg_childViewControllers(const ViewController& controller)
{
    std::vector<std::shared_ptr<ViewController>> children;
    for (const auto& value : pf::associatedObject(controller, &kChildViewControllers).arrayValue()) {
        if (auto child = value.objectAs<ViewController>())
            children.push_back(child);
    }
    return children;
}

// Tells a controller that never had a list from one whose list is empty; the vector from
// lg_childViewControllers is empty in both cases.
bool hasStoredChildArray(const ViewController& controller)
{
    return pf::associatedObject(controller, &kChildViewControllers).isArray();
}

void setLg_childViewControllers(
    const ViewController& controller, const std::vector<std::shared_ptr<ViewController>>& children)
{
    pf::Array array;
    for (const auto& child : children)
        array.push_back(Value(child));
    // The array is retained while the child's link to its parent is not, so parent and child do
    // not keep each other alive.
    pf::setAssociatedObject(
        controller, &kChildViewControllers, Value(std::move(array)), pf::AssociationPolicy::RetainNonatomic);
}

// Declared with a yes/no result: YES when the stored count is not 0.
bool lg_appearenceTransitionCount(const ViewController& controller)
{
    return storedInteger(controller, kAppearenceTransitionCount) != 0;
}

// The message goes in as an argument of a fixed format, so a percent sign in a controller's
// description is not read as a format directive.
void logLine(int line, const pf::String& message)
{
    GVLogger::sharedLogger()->logFile(__FILE__, line, "%@", message);
}

// Asks the controller itself, so a subclass can turn forwarding off by overriding the method.
// Appearance and rotation calls depend on the answer; memory warnings do not.
bool forwards(ViewController& controller)
{
    return controller.automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers();
}

// A child gets appearance calls when its view is loaded and lies inside the receiver's view.
std::vector<std::shared_ptr<ViewController>> childrenInView(ViewController& controller)
{
    std::vector<std::shared_ptr<ViewController>> shown;
    // Tested before view() is called, so that a controller without a loaded view is not asked for
    // one merely to pass on an appearance call.
    if (!controller.isViewLoaded())
        return shown;
    auto view = controller.view();
    for (const auto& child : lg_childViewControllers(controller)) {
        if (child->isViewLoaded() && child->view()->isDescendantOfView(view.get()))
            shown.push_back(child);
    }
    return shown;
}

using Body = std::function<Value(ViewController&, const Arguments&)>;

// Adapts a typed body to the form the class table takes. The receiver goes through controllerOf on
// each call, so a wrong receiver raises before the body starts.
pf::Implementation implementation(Body body)
{
    return pf::makeImplementation([body = std::move(body)](pf::Object* receiver, const Arguments& arguments) {
        return body(controllerOf(receiver), arguments);
    });
}

// Shared by the four appearance operations; appearing and will select which one. A will call runs
// the replaced implementation first and then the children, while a did call runs the children
// first and then the replaced implementation. The parent thus opens a transition before its
// children and closes it after them.
Value appearance(ViewController& controller, const Arguments& arguments, bool appearing, bool will)
{
    bool animated = flagArgument(arguments, 0);
    const char* previous;
    if (will) {
        // The state is stored before any other code runs, so the replaced implementation and the
        // children's callbacks already find the new one. An animated viewWillAppear: stores 3, an
        // unanimated viewWillDisappear: stores 4.
        storeInteger(controller, kAppearenceState,
            appearing ? (animated ? AppearingAnimated : AppearingNotAnimated)
                      : (animated ? DisappearingAnimated : DisappearingNotAnimated));
        previous = appearing ? "lg_viewWillAppear:" : "lg_viewWillDisappear:";
        send(controller, previous, arguments);
    } else {
        storeInteger(controller, kAppearenceState, appearing ? Appeared : Disappeared);
    }
    if (forwards(controller)) {
        // The set of children is worked out anew for each call, so a child whose view enters or
        // leaves the receiver's view between will and did can get one call without the other.
        for (const auto& child : childrenInView(controller)) {
            if (will && appearing)
                child->viewWillAppear(animated);
            else if (will)
                child->viewWillDisappear(animated);
            else if (appearing)
                child->viewDidAppear(animated);
            else
                child->viewDidDisappear(animated);
        }
    }
    if (!will)
        send(controller, appearing ? "lg_viewDidAppear:" : "lg_viewDidDisappear:", arguments);
    return Value();
}

pf::InterfaceOrientation orientationArgument(const Arguments& arguments)
{
    return static_cast<pf::InterfaceOrientation>(arguments.empty() ? 0 : arguments[0].int64Value());
}

double durationArgument(const Arguments& arguments)
{
    return arguments.size() > 1 ? arguments[1].doubleValue() : 0;
}

// The fallback operations, by fallback selector.
std::vector<std::pair<pf::String, std::pair<pf::String, Body>>> fallbackBodies()
{
    using namespace ViewController_gv_ViewControllerContaining;
    std::vector<std::pair<pf::String, std::pair<pf::String, Body>>> bodies;
    // Each entry is the selector, its type encoding and the body. In the encoding the first letter
    // is the result, then come the receiver and the selector, then one letter per colon in the
    // name: "v@:qd" returns nothing and takes a 64-bit integer and a double.
    auto add = [&](const char* selector, const char* types, Body body) {
        bodies.push_back({ selector, { types, std::move(body) } });
    };
    // Forwarding is on by default in the fallback; a subclass that overrides this method changes
    // what forwards answers.
    add("lg_automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers",
        "B@:", [](ViewController&, const Arguments&) { return Value(true); });
    add("lg_viewWillAppear:", "v@:B",
        [](ViewController& c, const Arguments& a) { return appearance(c, a, true, true); });
    add("lg_viewDidAppear:", "v@:B",
        [](ViewController& c, const Arguments& a) { return appearance(c, a, true, false); });
    add("lg_viewWillDisappear:", "v@:B",
        [](ViewController& c, const Arguments& a) { return appearance(c, a, false, true); });
    add("lg_viewDidDisappear:", "v@:B",
        [](ViewController& c, const Arguments& a) { return appearance(c, a, false, false); });
    add("lg_didReceiveMemoryWarning", "v@:", [](ViewController& c, const Arguments& a) {
        // This does not call itself: after the install this body answers to
        // didReceiveMemoryWarning, and the lg_ selector leads to the implementation it replaced.
        // The rotation bodies and lg_dealloc use the same pattern.
        send(c, "lg_didReceiveMemoryWarning", a);
        for (const auto& child : lg_childViewControllers(c))
            child->didReceiveMemoryWarning();
        return Value();
    });
    add("lg_willRotateToInterfaceOrientation:duration:", "v@:qd", [](ViewController& c, const Arguments& a) {
        send(c, "lg_willRotateToInterfaceOrientation:duration:", a);
        if (forwards(c)) {
            // Rotation goes to all stored children, including those whose views are not loaded or
            // not on show, unlike the appearance calls, which use childrenInView.
            for (const auto& child : lg_childViewControllers(c))
                child->willRotateToInterfaceOrientation(orientationArgument(a), durationArgument(a));
        }
        return Value();
    });
    add("lg_didRotateFromInterfaceOrientation:", "v@:q", [](ViewController& c, const Arguments& a) {
        send(c, "lg_didRotateFromInterfaceOrientation:", a);
        if (forwards(c)) {
            for (const auto& child : lg_childViewControllers(c))
                child->didRotateFromInterfaceOrientation(orientationArgument(a));
        }
        return Value();
    });
    add("lg_willAnimateRotationToInterfaceOrientation:duration:", "v@:qd", [](ViewController& c, const Arguments& a) {
        send(c, "lg_willAnimateRotationToInterfaceOrientation:duration:", a);
        if (forwards(c)) {
            for (const auto& child : lg_childViewControllers(c)) {
                // Every view controller answers the orientation setter through its extension.
                ViewController_SPI_UIViewController::spi_setInterfaceOrientation(*child, orientationArgument(a));
                child->willAnimateRotationToInterfaceOrientation(orientationArgument(a), durationArgument(a));
            }
        }
        return Value();
    });
    add("lg_isBeingDismissed",
        "B@:", [](ViewController& c, const Arguments&) { return Value(storedFlag(c, kIsBeingDismissed)); });
    add("lg_isBeingPresented",
        "B@:", [](ViewController& c, const Arguments&) { return Value(storedFlag(c, kIsBeingPresented)); });
    add("lg_isMovingToParentViewController", "B@:", [](ViewController& c, const Arguments&) {
        return Value(storedFlag(c, kIsMovingToParentViewController));
    });
    add("lg_isMovingFromParentViewController", "B@:", [](ViewController& c, const Arguments&) {
        return Value(storedFlag(c, kIsMovingFromParentViewController));
    });
    add("lg_gv_childViewControllers", "@@:", [](ViewController& c, const Arguments&) {
        // A controller that never had a child added answers none, not an empty array. Once an add
        // has created the list, the answer is an array even after the last child has left.
        if (!hasStoredChildArray(c))
            return Value();
        pf::Array array;
        for (const auto& child : lg_childViewControllers(c))
            array.push_back(Value(child));
        return Value(std::move(array));
    });
    add("lg_gv_parentViewController", "@@:", [](ViewController& c, const Arguments&) {
        auto parent = lg_parentViewController(c);
        return parent ? Value(parent) : Value();
    });
    add("lg_gv_removeFromParentViewController", "v@:", [](ViewController& c, const Arguments&) {
        // Without a parent nothing happens. Otherwise the parent does the work, so the list and
        // the link are changed in one place, lg_gv_removeChildViewController:.
        if (auto parent = lg_parentViewController(c))
            gv_removeChildViewController(*parent, std::static_pointer_cast<ViewController>(c.shared_from_this()));
        return Value();
    });
    add("lg_gv_addChildViewController:", "v@:@", [](ViewController& c, const Arguments& a) {
        auto child = controllerArgument(a);
        if (!child)
            return Value();
        // Both checks come before anything is stored, so a refused add leaves the parent and the
        // child as they were.
        if (!canHostChildViewControllers(c))
            assertionFailure(pf::format("%@ can't host childViewControllers", c.className()));
        if (child.get() == &c)
            assertionFailure(pf::format("%@ tried to add itself as it's own childViewController", c.className()));
        if (!hasStoredChildArray(c))
            setLg_childViewControllers(c, {});
        auto children = lg_childViewControllers(c);
        // Adding a child a second time changes nothing: it keeps its place in the list and gets no
        // move callbacks.
        if (std::find(children.begin(), children.end(), child) != children.end())
            return Value();
        // A child has one parent at a time, so it first leaves the old one, with willMove before
        // the removal and the didMove that the removal itself sends.
        if (gv_parentViewController(*child)) {
            child->willMoveToParentViewController(nullptr);
            gv_removeFromParentViewController(*child);
        }
        // The child is told before the link is set. No didMoveToParentViewController: is sent from
        // here, so the moving-to flag stored by the fallback's willMove stays set until someone
        // sends it.
        child->willMoveToParentViewController(&c);
        setLg_parentViewController(*child, std::static_pointer_cast<ViewController>(c.shared_from_this()));
        // The list is read again because the callbacks above may have changed it; appending to the
        // earlier copy would undo such a change.
        children = lg_childViewControllers(c);
        children.push_back(child);
        setLg_childViewControllers(c, children);
        return Value();
    });
    add("lg_gv_removeChildViewController:", "v@:@", [](ViewController& c, const Arguments& a) {
        auto child = controllerArgument(a);
        if (!child)
            return Value();
        // The local child pointer keeps the controller alive after the list lets go of it, so the
        // didMove call below still has a receiver even if the list was its last owner.
        auto children = lg_childViewControllers(c);
        std::erase(children, child);
        setLg_childViewControllers(c, children);
        // Only a link that points to this controller is cleared. A child that now belongs to
        // another parent keeps that link.
        if (lg_parentViewController(*child).get() == &c)
            setLg_parentViewController(*child, nullptr);
        // Sent even when the child was not in the list. The matching willMove with null is not
        // sent here; the add operation, for one, sends it before it removes.
        child->didMoveToParentViewController(nullptr);
        return Value();
    });
    add("lg_willMoveToParentViewController:", "v@:@", [](ViewController& c, const Arguments& a) {
        // Exactly one of the two moving flags is set: a controller argument means moving to a
        // parent, none means moving away. The flags stay so until didMove clears both.
        bool toParent = controllerArgument(a) != nullptr;
        storeFlag(c, kIsBeingDismissed, false);
        storeFlag(c, kIsBeingPresented, false);
        storeFlag(c, kIsMovingToParentViewController, toParent);
        storeFlag(c, kIsMovingFromParentViewController, !toParent);
        return Value();
    });
    add("lg_didMoveToParentViewController:", "v@:@", [](ViewController& c, const Arguments&) {
        storeFlag(c, kIsMovingFromParentViewController, false);
        storeFlag(c, kIsMovingToParentViewController, false);
        return Value();
    });
    add("lg_beginAppearanceTransition:animated:", "v@:BB", [](ViewController& c, const Arguments& a) {
        // Transitions do not nest. A begin while the count is not 0 is logged and dropped, and the
        // transition under way keeps its state.
        if (lg_appearenceTransitionCount(c)) {
            logLine(__LINE__,
                pf::format("beginAppearanceTransition Unbalance in: %@, appearanceTransitionCount == <%d> when it "
                           "should be <0>",
                    c.description(), int(lg_appearenceTransitionCount(c))));
            return Value();
        }
        if (flagArgument(a, 0))
            c.viewWillAppear(flagArgument(a, 1));
        else
            c.viewWillDisappear(flagArgument(a, 1));
        // Counted after the will call: if that call raises, the count stays 0 and a later begin is
        // still accepted.
        storeInteger(c, kAppearenceTransitionCount, storedInteger(c, kAppearenceTransitionCount) + 1);
        return Value();
    });
    add("lg_endAppearanceTransition", "v@:", [](ViewController& c, const Arguments&) {
        if (!lg_appearenceTransitionCount(c)) {
            logLine(__LINE__,
                pf::format("beginAppearanceTransition Unbalance in: %@, appearanceTransitionCount == <%d> when it "
                           "should be <1>",
                    c.description(), 0));
            return Value();
        }
        // Lowered before the did call, so a did method that begins a new transition finds the
        // count at 0 and is not turned away.
        storeInteger(c, kAppearenceTransitionCount, storedInteger(c, kAppearenceTransitionCount) - 1);
        // For example, a begin with appearing and animated both YES leads to a viewWillAppear:
        // that stores 3, and the count becomes 1. The end lowers it to 0, reads 3 and calls
        // viewDidAppear(true), whose operation stores 1.
        int64_t state = storedInteger(c, kAppearenceState);
        switch (state) {
        case AppearingNotAnimated:
            c.viewDidAppear(false);
            break;
        case AppearingAnimated:
            c.viewDidAppear(true);
            break;
        case DisappearingNotAnimated:
            c.viewDidDisappear(false);
            break;
        case DisappearingAnimated:
            c.viewDidDisappear(true);
            break;
        // A settled state here means that no will operation recorded the start, as when an
        // override of viewWillAppear: does not call its base. No did call is made, yet the count
        // has already been lowered.
        case Disappeared:
        case Appeared:
            logLine(__LINE__,
                pf::format("Inconsistent State: <%d> for endAppearanceTransition in %@", int(state), c.description()));
            break;
        default:
            break;
        }
        return Value();
    });
    add("lg_cancelBeginAppearanceTransition", "v@:", [](ViewController&, const Arguments&) -> Value {
        assertionFailure("Cancelling Appearance Transitions is undefined");
    });
    add("lg_dealloc", "v@:", [](ViewController& c, const Arguments& a) {
        // Storing none under each key releases the child list and the other values before the
        // replaced dealloc runs.
        for (const pf::String* key : allKeys)
            pf::setAssociatedObject(c, key, Value(), pf::AssociationPolicy::RetainNonatomic);
        send(c, "lg_dealloc", a);
        return Value();
    });
    return bodies;
}

// The extension's own operations, which join the class's own list when the fallback installs.
std::vector<std::pair<pf::String, std::pair<pf::String, Body>>> ownBodies()
{
    // These bodies call the controller's own methods and not the gv_ functions, which would
    // dispatch the same selector again and come back here.
    return {
        { "gv_parentViewController",
            { "@@:",
                [](ViewController& c, const Arguments&) {
                    auto parent = c.parentViewController();
                    return parent ? Value(parent) : Value();
                } } },
        { "gv_childViewControllers",
            { "@@:",
                [](ViewController& c, const Arguments&) {
                    pf::Array array;
                    for (const auto& child : c.childViewControllers())
                        array.push_back(Value(child));
                    return Value(std::move(array));
                } } },
        { "gv_addChildViewController:",
            { "v@:@",
                [](ViewController& c, const Arguments& a) {
                    c.addChildViewController(controllerArgument(a));
                    return Value();
                } } },
        { "gv_removeFromParentViewController",
            { "v@:",
                [](ViewController& c, const Arguments&) {
                    c.removeFromParentViewController();
                    return Value();
                } } },
        { "gv_removeChildViewController:",
            { "v@:@",
                [](ViewController&, const Arguments&) -> Value {
                    pf::Exception::raise(pf::InternalInconsistencyException,
                        "You should not be able to get here Pre-Rel0500 this gets swizzled with "
                        "lg_gv_removeChildViewController Post-Rel0500. It should never be called");
                } } },
    };
}

// The flag lives inside a function so that it exists from its first use, without depending on the
// order in which globals are initialized.
bool& installed()
{
    static bool done = false;
    return done;
}

} // namespace

namespace ViewController_gv_ViewControllerContaining {

std::shared_ptr<ViewController> gv_parentViewController(ViewController& controller)
{
    // The lambda is the built-in answer given to dispatch along with the selector. The other gv_
    // functions follow the same pattern, so callers need not know whether the fallback is
    // installed.
    return controller
        .dispatch("gv_parentViewController", {},
            [&] {
                auto parent = controller.parentViewController();
                return parent ? Value(parent) : Value();
            })
        .objectAs<ViewController>();
}

std::vector<std::shared_ptr<ViewController>> gv_childViewControllers(ViewController& controller)
{
    // The flag tells a built-in answer from an operation that ran and returned none, as the
    // fallback does for a controller without a list. Testing the value alone would confuse the
    // two.
    bool builtIn = false;
    Value answer = controller.dispatch("gv_childViewControllers", {}, [&] {
        builtIn = true;
        return Value();
    });
    if (builtIn)
        return controller.childViewControllers();
    std::vector<std::shared_ptr<ViewController>> children;
    for (const auto& value : answer.arrayValue()) {
        if (auto child = value.objectAs<ViewController>())
            children.push_back(child);
    }
    return children;
}

void gv_addChildViewController(ViewController& controller, const std::shared_ptr<ViewController>& child)
{
    controller.dispatch("gv_addChildViewController:", { child ? Value(child) : Value() }, [&] {
        controller.addChildViewController(child);
        return Value();
    });
}

void gv_removeFromParentViewController(ViewController& controller)
{
    controller.dispatch("gv_removeFromParentViewController", {}, [&] {
        controller.removeFromParentViewController();
        return Value();
    });
}

void gv_removeChildViewController(ViewController& controller, const std::shared_ptr<ViewController>& child)
{
    // Removal by the parent has no platform method to call here, so the built-in answer raises.
    // Code that must work with either containment should remove through the child, with
    // gv_removeFromParentViewController.
    controller.dispatch("gv_removeChildViewController:", { child ? Value(child) : Value() }, [&]() -> Value {
        pf::Exception::raise(pf::InternalInconsistencyException,
            "You should not be able to get here Pre-Rel0500 this gets swizzled with lg_gv_removeChildViewController "
            "Post-Rel0500. It should never be called");
    });
}

namespace {
    ViewController& topmost(ViewController& controller)
    {
        ViewController* top = &controller;
        // The loop's own pointer ends with each pass, so this one holds the controller that top
        // points to while its parent is looked up. A controller without a parent is its own
        // topmost.
        std::shared_ptr<ViewController> keep;
        while (auto parent = gv_parentViewController(*top)) {
            keep = parent;
            top = parent.get();
        }
        return *top;
    }
} // namespace

void gv_presentModalViewController(
    ViewController& controller, const std::shared_ptr<ViewController>& presented, bool animated)
{
    // Presentation goes through the root of the containment tree, so a child and its container
    // present from the same controller. The shared pointer keeps that root alive during the call;
    // dismissal does the same.
    auto top = std::static_pointer_cast<ViewController>(topmost(controller).shared_from_this());
    top->presentViewController(presented, animated);
}

void gv_dismissModalViewControllerAnimated(ViewController& controller, bool animated)
{
    auto top = std::static_pointer_cast<ViewController>(topmost(controller).shared_from_this());
    top->dismissViewControllerAnimated(animated);
}

bool canHostChildViewControllers()
{
    return true;
}

bool canHostChildViewControllers(const ViewController& controller)
{
    // The casts also match subclasses of the two container classes, so those refuse children too.
    // The add operation of the fallback raises on a false answer.
    if (dynamic_cast<const pf::TabBarController*>(&controller))
        return TabBarController_GVViewControllerContaining::canHostChildViewControllers();
    if (dynamic_cast<const pf::NavigationController*>(&controller))
        return NavigationController_GVViewControllerContaining::canHostChildViewControllers();
    return canHostChildViewControllers();
}

const std::vector<std::pair<pf::String, pf::String>>& replacedOperations()
{
    // Each row is a platform selector and the fallback selector that takes its place. A row needs
    // an entry in fallbackBodies, or the install stops at an assertion, and must appear once: a
    // second exchange of the same pair would put the old implementation back.
    static const std::vector<std::pair<pf::String, pf::String>> rows {
        { "automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers",
            "lg_automaticallyForwardAppearanceAndRotationMethodsToChildViewControllers" },
        { "viewWillAppear:", "lg_viewWillAppear:" },
        { "viewDidAppear:", "lg_viewDidAppear:" },
        { "viewWillDisappear:", "lg_viewWillDisappear:" },
        { "viewDidDisappear:", "lg_viewDidDisappear:" },
        { "didReceiveMemoryWarning", "lg_didReceiveMemoryWarning" },
        { "willRotateToInterfaceOrientation:duration:", "lg_willRotateToInterfaceOrientation:duration:" },
        { "didRotateFromInterfaceOrientation:", "lg_didRotateFromInterfaceOrientation:" },
        { "willAnimateRotationToInterfaceOrientation:duration:",
            "lg_willAnimateRotationToInterfaceOrientation:duration:" },
        { "isBeingDismissed", "lg_isBeingDismissed" },
        { "isBeingPresented", "lg_isBeingPresented" },
        { "isMovingToParentViewController", "lg_isMovingToParentViewController" },
        { "isMovingFromParentViewController", "lg_isMovingFromParentViewController" },
        { "gv_childViewControllers", "lg_gv_childViewControllers" },
        { "gv_parentViewController", "lg_gv_parentViewController" },
        { "gv_removeFromParentViewController", "lg_gv_removeFromParentViewController" },
        { "gv_addChildViewController:", "lg_gv_addChildViewController:" },
        { "gv_removeChildViewController:", "lg_gv_removeChildViewController:" },
        { "willMoveToParentViewController:", "lg_willMoveToParentViewController:" },
        { "didMoveToParentViewController:", "lg_didMoveToParentViewController:" },
        { "beginAppearanceTransition:animated:", "lg_beginAppearanceTransition:animated:" },
        { "endAppearanceTransition", "lg_endAppearanceTransition" },
        { "cancelBeginAppearanceTransition", "lg_cancelBeginAppearanceTransition" },
        { "dealloc", "lg_dealloc" },
    };
    return rows;
}

// Makes the platform selector run the fallback body and the fallback selector run what the
// platform selector ran before. If the class itself lists viewWillAppear:, the two implementations
// trade places; if it only inherits an operation, a new entry is added instead.
void addMethodInPlaceOfMethodExistingMethodsCount(const pf::String& fallbackSelector,
    const pf::String& platformSelector, const std::vector<pf::Method>& existing, size_t count)
{
    auto entry = viewControllerClass();
    PF_ASSERT_PARAM(entry);
    // Both results are held from before the table changes, so the earlier implementation is still
    // at hand after the platform selector has received its new one.
    auto gvMethod = entry->lookUpMethod(platformSelector);
    auto lgMethod = entry->lookUpMethod(fallbackSelector);
    PF_ASSERT_PARAM(lgMethod);
    if (methodListContainsMethod(existing, count, gvMethod ? &*gvMethod : nullptr)) {
        PF_ASSERT_PARAM(gvMethod);
        pf::Class::exchangeImplementations(*entry, platformSelector, *entry, fallbackSelector);
        return;
    }
    // The new entry goes into this class alone, so the superclass and its other subclasses keep
    // their operation. The inherited implementation is then put under the fallback selector, where
    // send finds it.
    entry->addMethod(platformSelector, lgMethod->implementation, lgMethod->typeEncoding);
    if (gvMethod)
        entry->setMethodImplementation(fallbackSelector, gvMethod->implementation);
}

void performSwizzles()
{
    // A second run would exchange the pairs again and so undo the first, hence the flag.
    if (installed())
        return;
    auto entry = viewControllerClass();
    if (!entry) {
        // The install may run before the view-controller classes are in the registry, in which
        // case they are registered here first.
        pf::registerViewControllerClasses(pf::ClassRegistry::shared());
        entry = viewControllerClass();
    }
    installed() = true;
    // The extension's operations belong to the class's own list, as a category's do.
    for (auto& [selector, body] : ownBodies())
        entry->addMethod(selector, implementation(body.second), body.first);
    for (auto& [selector, body] : fallbackBodies())
        entry->addMethod(selector, implementation(body.second), body.first);
    // Listed after both loops, so the gv_ operations just added count as the class's own and take
    // the exchange path. That puts the working removal under gv_removeChildViewController: and the
    // raising body under its lg_ selector.
    std::vector<pf::Method> list = entry->methodList();
    for (const auto& [platformSelector, fallbackSelector] : replacedOperations())
        addMethodInPlaceOfMethodExistingMethodsCount(fallbackSelector, platformSelector, list, list.size());
}

void load()
{
    // Later releases keep the class table as it is, and the gv_ functions then rest on the
    // platform's own containment.
    if (!isRel0500OrLater())
        performSwizzles();
}

} // namespace ViewController_gv_ViewControllerContaining

namespace TabBarController_GVViewControllerContaining {
bool canHostChildViewControllers()
{
    return false;
}
} // namespace TabBarController_GVViewControllerContaining

namespace NavigationController_GVViewControllerContaining {
bool canHostChildViewControllers()
{
    return false;
}
} // namespace NavigationController_GVViewControllerContaining

// Compares selectors only, not implementations. Given the class's own list, the answer tells an
// operation that the class defines from one that it merely inherits.
bool methodListContainsMethod(const std::vector<pf::Method>& methods, size_t count, const pf::Method* method)
{
    if (!method || count == 0)
        return false;
    // A count larger than the list is cut to its size, so the loop stays inside the vector.
    size_t limit = std::min(count, methods.size());
    for (size_t i = 0; i < limit; ++i) {
        if (methods[i].selector == method->selector)
            return true;
    }
    return false;
}

// Raises at the first selector that the class does not answer, so later ones are not tested. As
// above, a count beyond the list is cut to its length.
void assertInstancesRespondToSelectors(const pf::Class& target, const std::vector<pf::String>& selectors, size_t count)
{
    size_t limit = std::min(count, selectors.size());
    for (size_t i = 0; i < limit; ++i) {
        if (!target.lookUpMethod(selectors[i]))
            assertionFailure(pf::format("void assertInstancesRespondToSelectors(Class, SEL *, unsigned long): "
                                        "%@ instances must respond to selector %@",
                target.name(), selectors[i]));
    }
}

namespace ViewController_SPI_UIViewController {

// Pair each begin with one end. The fallback's operations log and drop a second begin, or an end
// without a begin, and raise on a cancel.
void spi_beginAppearanceTransition(ViewController& controller, bool isAppearing, bool animated)
{
    controller.beginAppearanceTransition(isAppearing, animated);
}

void spi_endAppearanceTransition(ViewController& controller)
{
    controller.endAppearanceTransition();
}

void spi_cancelBeginAppearanceTransition(ViewController& controller)
{
    controller.cancelBeginAppearanceTransition();
}

// The fallback's rotation body calls this for each child just before the child's
// willAnimateRotation call, so the child already has the new orientation when it lays out its
// animation.
void spi_setInterfaceOrientation(ViewController& controller, pf::InterfaceOrientation orientation)
{
    controller.setInterfaceOrientation(orientation);
}

} // namespace ViewController_SPI_UIViewController
