/*
 * Presents an expanding label to the screen reader as a container holding its text element and,
 * when there is one, its more button. The container operations and the hit test all take their
 * list from one helper, so count, indexes and hits agree on the order. The text element is made on
 * the first request and kept in the label's storage; it speaks and frames itself through the
 * label, which is its delegate.
 */
#include "framework/View Controllers/GVAXMoreLabelElement.h"
#include "framework/View Controllers/GVAccessibilityDecorations.h"
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Array.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// This has to equal the entry in GVAccessibilitySafeCategoryNames, since installation finds the
// category by this name; performSuper calls would use it too.
constexpr const char* name = "GVExpandingLabelAccessibility";
constexpr const char* moreTextElementKey = "MoreTextElement";

// The expanding label as a container of two elements: its text and its more button.
class GVExpandingLabelAccessibility : public GVAccessibilitySafeCategory { };

// Returns the text element at index 0 and the button, if any, at index 1. The text element must be
// the same object on each call, because indexOfAccessibilityElement: compares identities and would
// not recognise one made afresh.
std::vector<pf::ObjectRef> children(pf::Object* receiver)
{
    namespace ax = Object_GVAccessibilitySafeCategory;
    pf::ObjectRef element = ax::gvaxStorageValueForKey(*receiver, pf::Value(moreTextElementKey)).objectValue();
    if (!element) {
        pf::ObjectRef label = receiver->shared_from_this();
        element = GVAXMoreLabelElement::create(label, label);
        // The storage keeps the element alive after the returned list is gone.
        ax::gvaxStorageSetRetainedValueForKey(*receiver, pf::Value(element), pf::Value(moreTextElementKey));
    }
    std::vector<pf::ObjectRef> result { element };
    // The button is read anew on each call, so the count can change between 1 and 2 during the
    // label's life.
    if (pf::ObjectRef button = ax::gvaxValueForKey(*receiver, "moreButton").objectValue())
        result.push_back(button);
    return result;
}

// Both kinds of child give a frame in screen coordinates, which is what the hit test compares
// with; any other object gets an empty rect.
pf::Rect frameOf(const pf::ObjectRef& element)
{
    if (auto* view = dynamic_cast<pf::View*>(element.get()))
        return view->accessibilityFrame();
    if (auto* other = dynamic_cast<pf::AccessibilityElement*>(element.get()))
        return other->accessibilityFrame();
    return pf::Rect();
}

// The point from the label's bounds to the screen: into the window, then out of it when there is one.
pf::Point toScreen(pf::View& label, pf::Point point)
{
    auto window = label.window();
    if (!window)
        return label.convertPointToView(point, nullptr);
    pf::Point inWindow = label.convertPointToView(point, window.get());
    return window->convertPointToView(inWindow, nullptr);
}

void describe(pf::ClassBuilder<GVExpandingLabelAccessibility>& builder)
{
    // The label must not be an element itself, because the screen reader does not go into the
    // children of a view that is one.
    builder
        .anyReceiverMethod(
            "isAccessibilityElement", "B@:", [](pf::Object*, const pf::Arguments&) { return pf::Value(false); })
        .anyReceiverMethod("_accessiblityChildren", "@@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                pf::Array list;
                for (const auto& child : children(receiver))
                    list.push_back(pf::Value(child));
                return pf::Value(list);
            })
        .anyReceiverMethod("accessibilityElementCount", "q@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                return pf::Value(static_cast<long long>(children(receiver).size()));
            })
        .anyReceiverMethod("accessibilityElementAtIndex:", "@@:q",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                auto list = children(receiver);
                // A missing argument becomes -1 and so falls under the range check, which answers
                // with an empty value.
                int64_t index = arguments.empty() ? -1 : arguments[0].int64Value(-1);
                if (index < 0 || static_cast<size_t>(index) >= list.size())
                    return pf::Value();
                return pf::Value(list[static_cast<size_t>(index)]);
            })
        .anyReceiverMethod("indexOfAccessibilityElement:", "q@:@",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                auto list = children(receiver);
                pf::ObjectRef element = arguments.empty() ? nullptr : arguments[0].objectValue();
                // A null element skips the loop and gets NotFound, as does an object that is not a
                // child.
                for (size_t index = 0; element && index < list.size(); ++index) {
                    if (list[index] == element)
                        return pf::Value(static_cast<long long>(index));
                }
                return pf::Value(static_cast<long long>(pf::NotFound));
            })
        .anyReceiverMethod("accessibilityLabel", "@@:",
            [](pf::Object* receiver, const pf::Arguments&) {
                // The text element's speech comes from here as well, since it asks its delegate,
                // the label, for the accessibility label.
                pf::Value text = Object_GVAccessibilitySafeCategory::gvaxValueForKey(*receiver, "text");
                return text.isString() ? text : pf::Value();
            })
        .anyReceiverMethod("_accessibilityHitTest:withEvent:", "@@:{CGPoint}@",
            [](pf::Object* receiver, const pf::Arguments& arguments) {
                auto* label = dynamic_cast<pf::View*>(receiver);
                // The point arrives as an array of two numbers, x and then y; any other length
                // gives no hit.
                const pf::Array& parts = arguments.empty() ? pf::Array() : arguments[0].arrayValue();
                if (!label || parts.size() != 2)
                    return pf::Value();
                // The incoming point is in the label's bounds while the children's frames are on
                // the screen, so it is converted before any comparison.
                pf::Point point = toScreen(*label, { parts[0].doubleValue(), parts[1].doubleValue() });
                auto list = children(receiver);
                // The search runs backwards so that the button is tried first. The text element
                // covers the label's whole frame and, tried first, would take touches meant for a
                // button inside it.
                for (auto it = list.rbegin(); it != list.rend(); ++it) {
                    if (frameOf(*it).contains(point))
                        return pf::Value(*it);
                }
                return pf::Value();
            });
}

} // namespace

void registerGVExpandingLabelAccessibility(pf::ClassRegistry& registry)
{
    GVAccessibilitySafeCategory::registerSafeCategory<GVExpandingLabelAccessibility>(
        registry, name, "GVExpandingLabel", &describe);
}
