/*
 * Gives the accessibility decorations tolerant access to objects of varied classes: reads by key
 * or key path that turn a failure into an empty value, addresses of instance variables, and values
 * attached from outside. Two searches build on this, one up the chain of accessibility containers
 * and one down the tree of elements and views. The typed searches differ only in the predicate
 * they pass.
 */
#include "framework/View Controllers/Object+GVAccessibilitySafeCategory.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Range.h"
#include "platform/runtime/AssociatedObjects.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/KeyValueCoding.h"
#include "platform/ui/View.h"

namespace Object_GVAccessibilitySafeCategory {

namespace {

    const char identificationKey = 0;

    // The key's hash, cast to a pointer, serves as the association key and is never dereferenced.
    // A value is therefore found again through any key of equal hash, not just the key object it
    // was stored under.
    const void* storageKey(const pf::Value& key)
    {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(key.hash()));
    }

    // The receiver's read: its registered class's key-value coding, else its own.
    pf::Value read(const pf::Object& object, const pf::String& key)
    {
        auto& registry = pf::ClassRegistry::shared();
        auto* coding = dynamic_cast<const pf::KeyValueCoding*>(&object);
        if (registry.classOf(object)) {
            try {
                return registry.valueForKey(object, key);
            } catch (const pf::Exception& exception) {
                // A registered class may still answer keys of its own coding.
                if (!coding || exception.name() != pf::UndefinedKeyException)
                    throw;
            }
        }
        // An object of an unregistered class comes straight here; a registered one arrives only
        // after its class reported the key as undefined.
        if (coding)
            return coding->valueForKey(key);
        pf::Exception::raise(pf::UndefinedKeyException, pf::String("No value for the key ") + key);
    }

    // Reads one key, then recurses on the rest. For "view.superview" the dot is at 4: characters 0
    // to 3 give "view", and the rest from 5 on, "superview", is read from that object with no dot
    // left.
    pf::Value readPath(const pf::Object& object, const pf::String& keyPath)
    {
        const auto& chars = keyPath.characters();
        size_t dot = chars.find(u'.');
        if (dot == std::u16string::npos)
            return read(object, keyPath);
        pf::Value first = read(object, pf::String(std::u16string_view(chars).substr(0, dot)));
        pf::String rest(std::u16string_view(chars).substr(dot + 1));
        if (first.isObject())
            return readPath(*first.objectValue(), rest);
        // A first value that is not an object cannot go through read, so the platform's key-path
        // function resolves the rest.
        return pf::valueForKeyPath(first, rest);
    }

    // Goes by the registered class alone: an object whose class is not registered matches no type,
    // whatever its C++ type.
    bool isKindOf(const pf::ObjectRef& object, const pf::Class& type)
    {
        if (!object)
            return false;
        auto entry = pf::ClassRegistry::shared().classOf(*object);
        return entry && entry->isSubclassOfClass(type);
    }

} // namespace

pf::String gvaxIdentification(const pf::Object& object)
{
    pf::Value value = pf::associatedObject(object, &identificationKey);
    return value.isString() ? value.stringValue() : pf::String();
}

void gvaxSetIdentification(const pf::Object& object, const pf::String& identification)
{
    pf::setAssociatedObject(object, &identificationKey,
        identification.isNull() ? pf::Value() : pf::Value(identification), pf::AssociationPolicy::RetainNonatomic);
}

void gvaxStorageSetRetainedValueForKey(const pf::Object& object, const pf::Value& value, const pf::Value& key)
{
    pf::setAssociatedObject(object, storageKey(key), value, pf::AssociationPolicy::Retain);
}

pf::Value gvaxStorageValueForKey(const pf::Object& object, const pf::Value& key)
{
    return pf::associatedObject(object, storageKey(key));
}

// Catches every exception, not just undefined keys, so callers cannot tell a missing key from a
// getter that failed or a value that is empty.
pf::Value gvaxValueForKey(const pf::Object& object, const pf::String& key)
{
    try {
        return read(object, key);
    } catch (...) {
        return {};
    }
}

pf::Value gvaxValueForKeyPath(const pf::Object& object, const pf::String& keyPath)
{
    try {
        return readPath(object, keyPath);
    } catch (...) {
        return {};
    }
}

// A failed read or a value that is not a number counts as false.
bool gvaxBoolForKey(const pf::Object& object, const pf::String& key)
{
    pf::Value value = gvaxValueForKey(object, key);
    return value.isNumber() && value.boolValue();
}

// The address points into the object itself, so it is good only while the object lives. An
// unregistered class or an unknown name gives null.
void* gvaxIvarForKey(pf::Object& object, const pf::String& name)
{
    auto entry = pf::ClassRegistry::shared().classOf(object);
    const pf::Class::Ivar* ivar = entry ? entry->ivarNamed(name) : nullptr;
    return ivar ? ivar->address(object) : nullptr;
}

// Starts at the receiver's container, so the receiver itself is never tested; the nearest match
// wins.
pf::ObjectRef gvaxFindAncestor(const pf::Object& receiver, const Predicate& predicate)
{
    pf::Value container = gvaxValueForKey(receiver, "accessibilityContainer");
    // A chain of containers that loops back is cut after this many steps.
    for (int steps = 0; container.isObject() && steps < 100000; ++steps) {
        pf::ObjectRef current = container.objectValue();
        if (predicate(current))
            return current;
        container = gvaxValueForKey(*current, "accessibilityContainer");
    }
    return nullptr;
}

pf::ObjectRef gvaxElementIsAncestor(const pf::Object& receiver, const pf::ObjectRef& element)
{
    return gvaxFindAncestor(receiver, [&](const pf::ObjectRef& candidate) { return candidate == element; });
}

pf::ObjectRef gvaxAncestorIsKindOf(const pf::Object& receiver, const pf::Class& type)
{
    return gvaxFindAncestor(receiver, [&](const pf::ObjectRef& candidate) { return isKindOf(candidate, type); });
}

// Depth first with an explicit stack, testing the receiver itself before anything below it. With
// children A and B, and A1 under A, the order is receiver, A, A1, B. An element that is not a view
// is tested but not descended into.
pf::ObjectRef accessibilityFindDescendant(const pf::ObjectRef& receiver, const Predicate& predicate)
{
    std::vector<pf::ObjectRef> stack;
    if (receiver)
        stack.push_back(receiver);
    while (!stack.empty()) {
        // Held here until the caller is done with it.
        pf::ObjectRef element = std::move(stack.back());
        stack.pop_back();
        if (predicate(element))
            return element;
        auto* view = dynamic_cast<pf::View*>(element.get());
        int64_t count = view ? view->accessibilityElementCount() : static_cast<int64_t>(pf::NotFound);
        // A view that offers accessibility elements is searched through those alone; its subviews
        // are used only when the count is below one or NotFound.
        if (count >= 1 && count != static_cast<int64_t>(pf::NotFound)) {
            // Pushed from last to first, so that index 0 is popped and tested first.
            for (int64_t index = count - 1; index >= 0; --index) {
                if (auto child = view->accessibilityElementAtIndex(index))
                    stack.push_back(std::move(child));
            }
        } else if (view) {
            const auto& subviews = view->subviews();
            for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
                stack.push_back(*it);
        }
    }
    return nullptr;
}

pf::ObjectRef gvaxDescendentOfType(const pf::ObjectRef& receiver, const pf::Class& type)
{
    return accessibilityFindDescendant(receiver, [&](const pf::ObjectRef& element) { return isKindOf(element, type); });
}

// The receiver is tested too, so one that is itself an accessibility element is returned at once.
// Views are asked directly, other objects by key.
pf::ObjectRef gvaxUnignoredDescendant(const pf::ObjectRef& receiver)
{
    return accessibilityFindDescendant(receiver, [](const pf::ObjectRef& element) {
        if (auto* view = dynamic_cast<pf::View*>(element.get()))
            return view->isAccessibilityElement();
        return gvaxBoolForKey(*element, "isAccessibilityElement");
    });
}

} // namespace Object_GVAccessibilitySafeCategory
