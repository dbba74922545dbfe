/*
 * Answers accessibility questions about a view, either from methods installed in the class
 * registry or from the view's own builtIn methods. The public query and action methods pack their
 * arguments as Values and go through dispatch, which picks one of the two paths.
 * registerViewClasses fills the registry with methods that call the same builtIn methods, so both
 * paths agree until a class is given a different method. The builtIn index search and hit test
 * call back into the public methods for counts, elements and frames, so an installed answer also
 * shapes their results.
 */
#include "platform/runtime/ClassBuilder.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <mutex>

namespace pf {

namespace {

    // A view of a class that did not register answers as its nearest registered platform class.
    ClassRef runtimeClassOf(const View& view)
    {
        // The lookup goes from the exact class to the most general one, so a class with its own
        // entry is not mistaken for its base.
        auto& registry = ClassRegistry::shared();
        if (auto entry = registry.classOf(view))
            return entry;
        // Label is registered with an accessibilityLabel method of its own, so an unregistered
        // subclass of it has to be matched before the View fallback. ImageView, Control and Button
        // get no methods of their own here, and their unregistered subclasses fall through to
        // View.
        if (dynamic_cast<const Label*>(&view)) {
            if (auto label = registry.classNamed("Label"))
                return label;
        }
        return registry.classNamed("View");
    }

    // The selector must match the registered name exactly, colons included. Both paths return a
    // Value, which the caller converts back, so an installed method has to return the kind of
    // value its caller reads.
    template <typename Body>
    Value dispatch(const View& view, const char* selector, const Arguments& arguments, Body&& builtIn)
    {
        if (!methodsInstalledAtRunTime())
            return builtIn();
        // The entry can be empty when the registry has no View class; that case and an unknown
        // selector both end in the builtIn path.
        auto entry = runtimeClassOf(view);
        auto method = entry ? entry->lookUpMethod(selector) : std::nullopt;
        if (!method)
            return builtIn();
        // Installed methods take a mutable View while many of the queries are const, so the cast
        // lets one method signature serve both.
        return (*method->implementation)(const_cast<View*>(&view), arguments);
    }

    // A null String becomes an empty Value, which keeps "no label" apart from a label with no
    // characters. stringFrom turns it back into a null String.
    Value stringValue(const String& text)
    {
        return text.isNull() ? Value() : Value(text);
    }
    String stringFrom(const Value& value)
    {
        return value.isString() ? value.stringValue() : String();
    }

    // The order x, y, width, height is a contract with rectFrom, which reads by position: origin
    // (10, 20) with size 30 by 40 travels as 10, 20, 30, 40.
    Value rectValue(const Rect& rect)
    {
        return Value(
            Array { Value(rect.origin.x), Value(rect.origin.y), Value(rect.size.width), Value(rect.size.height) });
    }

    // An array with any other number of parts than four gives a default Rect, so an odd answer
    // from an installed method does not read past the end.
    Rect rectFrom(const Value& value)
    {
        const Array& parts = value.arrayValue();
        if (parts.size() != 4)
            return {};
        return Rect(parts[0].doubleValue(), parts[1].doubleValue(), parts[2].doubleValue(), parts[3].doubleValue());
    }

    // A point travels as one argument that is an array of two numbers, not as two arguments. A
    // missing argument or another length gives a default Point.
    Point pointFrom(const Arguments& arguments)
    {
        if (arguments.empty())
            return {};
        const Array& parts = arguments[0].arrayValue();
        return parts.size() == 2 ? Point { parts[0].doubleValue(), parts[1].doubleValue() } : Point {};
    }

    // A missing argument reads as 0, so a call without an index asks for the first element.
    int64_t integerFrom(const Arguments& arguments)
    {
        return arguments.empty() ? 0 : arguments[0].int64Value();
    }

    // These methods must call the builtIn versions. Calling the public ones would dispatch to the
    // same registered method again and recurse without end. The type strings give the return type
    // first, then receiver and selector, then the arguments: "q@:@" returns an integer and takes
    // one object.
    template <typename T> void describeAccessibility(ClassBuilder<T>& builder)
    {
        builder
            .method("isAccessibilityElement",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInIsAccessibilityElement()); })
            .method("accessibilityLabel",
                "@@:", [](T& view, const Arguments&) { return stringValue(view.builtInAccessibilityLabel()); })
            .method("accessibilityTraits", "Q@:",
                [](T& view, const Arguments&) {
                    return Value(static_cast<unsigned long long>(view.builtInAccessibilityTraits()));
                })
            .method("accessibilityHint",
                "@@:", [](T& view, const Arguments&) { return stringValue(view.builtInAccessibilityHint()); })
            .method("accessibilityValue",
                "@@:", [](T& view, const Arguments&) { return stringValue(view.builtInAccessibilityValue()); })
            .method("accessibilityFrame",
                "{CGRect}@:", [](T& view, const Arguments&) { return rectValue(view.builtInAccessibilityFrame()); })
            .method("accessibilityElementCount", "q@:",
                [](T& view, const Arguments&) {
                    return Value(static_cast<long long>(view.builtInAccessibilityElementCount()));
                })
            .method("accessibilityElementAtIndex:", "@@:q",
                [](T& view, const Arguments& arguments) {
                    return Value(view.builtInAccessibilityElementAtIndex(integerFrom(arguments)));
                })
            .method("indexOfAccessibilityElement:", "q@:@",
                [](T& view, const Arguments& arguments) {
                    // A missing element becomes null, which the search reports as NotFound.
                    ObjectRef element = arguments.empty() ? nullptr : arguments[0].objectValue();
                    return Value(static_cast<long long>(view.builtInIndexOfAccessibilityElement(element)));
                })
            .method("_accessibilityHitTest:withEvent:", "@@:{CGPoint}@",
                [](T& view, const Arguments& arguments) {
                    return Value(view.builtInAccessibilityHitTest(pointFrom(arguments), nullptr));
                })
            .method("accessibilityViewIsModal",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInAccessibilityViewIsModal()); })
            .method("accessibilityPerformEscape",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInAccessibilityPerformEscape()); })
            .method("_accessibilityEscape",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInAccessibilityEscape()); })
            .method("accessibilityActivate",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInAccessibilityActivate()); })
            .method("accessibilityScrollToVisible",
                "B@:", [](T& view, const Arguments&) { return Value(view.builtInAccessibilityScrollToVisible()); });
    }

} // namespace

bool View::isAccessibilityElement() const
{
    // dispatch runs the lambda before it returns, so capturing by reference is enough here and in
    // the methods below.
    return dispatch(*this, "isAccessibilityElement", {}, [&] {
        return Value(builtInIsAccessibilityElement());
    }).boolValue();
}

String View::accessibilityLabel() const
{
    return stringFrom(
        dispatch(*this, "accessibilityLabel", {}, [&] { return stringValue(builtInAccessibilityLabel()); }));
}

uint64_t View::accessibilityTraits() const
{
    // The value is boxed and read back unsigned, so traits that use the highest bit survive the
    // trip.
    return dispatch(*this, "accessibilityTraits", {}, [&] {
        return Value(static_cast<unsigned long long>(builtInAccessibilityTraits()));
    }).uint64Value();
}

String View::accessibilityHint() const
{
    return stringFrom(
        dispatch(*this, "accessibilityHint", {}, [&] { return stringValue(builtInAccessibilityHint()); }));
}

String View::accessibilityValue() const
{
    return stringFrom(
        dispatch(*this, "accessibilityValue", {}, [&] { return stringValue(builtInAccessibilityValue()); }));
}

Rect View::accessibilityFrame()
{
    // This shortcut gives the same frame as the dispatch below but avoids packing it into an array
    // and unpacking it, which the hit test would otherwise pay for on view after view.
    if (!methodsInstalledAtRunTime())
        return builtInAccessibilityFrame();
    return rectFrom(dispatch(*this, "accessibilityFrame", {}, [&] { return rectValue(builtInAccessibilityFrame()); }));
}

int64_t View::accessibilityElementCount() const
{
    return dispatch(*this, "accessibilityElementCount", {}, [&] {
        return Value(static_cast<long long>(builtInAccessibilityElementCount()));
    }).int64Value();
}

ObjectRef View::accessibilityElementAtIndex(int64_t index) const
{
    return dispatch(*this, "accessibilityElementAtIndex:", { Value(static_cast<long long>(index)) }, [&] {
        return Value(builtInAccessibilityElementAtIndex(index));
    }).objectValue();
}

int64_t View::indexOfAccessibilityElement(const ObjectRef& element) const
{
    return dispatch(*this, "indexOfAccessibilityElement:", { Value(element) }, [&] {
        return Value(static_cast<long long>(builtInIndexOfAccessibilityElement(element)));
    }).int64Value();
}

// Asks for the elements one by one through the public methods and returns the first match, so the
// cost grows with the count.
int64_t View::builtInIndexOfAccessibilityElement(const ObjectRef& element) const
{
    int64_t count = accessibilityElementCount();
    // NotFound here means that the view supplies no element list. It is a marker, not a size, and
    // must not become the loop bound.
    if (count == static_cast<int64_t>(NotFound))
        return static_cast<int64_t>(NotFound);
    for (int64_t index = 0; index < count; ++index) {
        // A null element matches nothing, even if some index also yields null.
        if (element && accessibilityElementAtIndex(index) == element)
            return index;
    }
    return static_cast<int64_t>(NotFound);
}

ObjectRef View::_accessibilityHitTest(Point point, const Event* event)
{
    return dispatch(*this, "_accessibilityHitTest:withEvent:", { Value(Array { Value(point.x), Value(point.y) }) },
        [&] { return Value(builtInAccessibilityHitTest(point, event)); })
        .objectValue();
}

// The point is in this view's own coordinates. A list of elements takes precedence over the
// subviews, and the view itself is tried last. The event is just handed down to the subviews.
ObjectRef View::builtInAccessibilityHitTest(Point point, const Event* event)
{
    // This returns before any search, so a hidden or nearly clear view hides its whole subtree:
    // alpha 0.005 is skipped, 0.01 is still tested.
    if (isHidden() || alpha() < 0.01)
        return nullptr;
    int64_t count = accessibilityElementCount();
    if (count != static_cast<int64_t>(NotFound) && count > 0) {
        // Element frames are compared in the space reached by converting to a null view, so the
        // point is converted once, before the loop.
        Point onScreen = convertPointToView(point, nullptr);
        // Going from the last element to the first lets the later one win where frames overlap;
        // three elements are tried as 2, 1, 0.
        for (int64_t index = count - 1; index >= 0; --index) {
            ObjectRef element = accessibilityElementAtIndex(index);
            Rect frame;
            // The frame is read through whichever of the two types the element has. A null element
            // fails both casts and is skipped.
            if (auto* view = dynamic_cast<View*>(element.get()))
                frame = view->accessibilityFrame();
            else if (auto* other = dynamic_cast<AccessibilityElement*>(element.get()))
                frame = other->accessibilityFrame();
            else
                continue;
            if (frame.contains(onScreen))
                return element;
        }
        // Once a view lists elements, a miss is final: neither its subviews nor the view itself
        // are considered.
        return nullptr;
    }
    // Later subviews lie on top, so they are asked first. Each gets the point in its own
    // coordinates, as this method expects.
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        auto subview = *it;
        if (auto hit = subview->_accessibilityHitTest(subview->convertPointFromView(point, this), event))
            return hit;
    }
    // There is no bounds check before the subviews are searched, so a subview that sticks out can
    // be hit; pointInside limits just the view's own answer.
    if (isAccessibilityElement() && pointInside(point))
        return shared_from_this();
    return nullptr;
}

bool View::accessibilityViewIsModal() const
{
    return dispatch(*this, "accessibilityViewIsModal", {}, [&] {
        return Value(builtInAccessibilityViewIsModal());
    }).boolValue();
}

bool View::accessibilityPerformEscape()
{
    return dispatch(*this, "accessibilityPerformEscape", {}, [&] {
        return Value(builtInAccessibilityPerformEscape());
    }).boolValue();
}

bool View::_accessibilityEscape()
{
    return dispatch(*this, "_accessibilityEscape", {}, [&] { return Value(builtInAccessibilityEscape()); }).boolValue();
}

bool View::accessibilityActivate()
{
    return dispatch(*this, "accessibilityActivate", {}, [&] {
        return Value(builtInAccessibilityActivate());
    }).boolValue();
}

bool View::accessibilityScrollToVisible()
{
    return dispatch(*this, "accessibilityScrollToVisible", {}, [&] {
        return Value(builtInAccessibilityScrollToVisible());
    }).boolValue();
}

void registerViewClasses(ClassRegistry& registry)
{
    // The five classes are registered together, so finding View means the work is done and a
    // second call changes nothing.
    if (registry.classNamed("View"))
        return;
    registry.registerClass<View>("View", "", [](ClassBuilder<View>& builder) { describeAccessibility(builder); });
    // View has to be registered before this, since it is named as the parent.
    registry.registerClass<Label>("Label", "View", [](ClassBuilder<Label>& builder) {
        builder.method("accessibilityLabel",
            "@@:", [](Label& label, const Arguments&) { return stringValue(label.builtInAccessibilityLabel()); });
    });
    registry.registerClass<ImageView>("ImageView", "View");
    registry.registerClass<Control>("Control", "View");
    registry.registerClass<Button>("Button", "Control");
}

} // namespace pf
