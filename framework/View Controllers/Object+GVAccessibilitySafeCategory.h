#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Class.h"

#include <functional>

// Exception-proof reads of other objects' values, a per-object identification and per-object storage, and the
// accessibility tree searches; for every object. Main thread only, like the screen reader's requests.
//
// The key-value reads run operations by key name: callers pass only the constant keys of the framework's own code,
// never text from outside.
namespace Object_GVAccessibilitySafeCategory {

using Predicate = std::function<bool(const pf::ObjectRef&)>;

pf::String gvaxIdentification(const pf::Object&);
void gvaxSetIdentification(const pf::Object&, const pf::String&);

// Values kept under the key's hash: two keys with equal hashes share one slot.
void gvaxStorageSetRetainedValueForKey(const pf::Object&, const pf::Value& value, const pf::Value& key);
pf::Value gvaxStorageValueForKey(const pf::Object&, const pf::Value& key);

// The receiver's key-value read of the key (a property, an argument-free operation, which runs, or an instance
// variable such as "_grabbedCell"); whatever the read raises gives none.
pf::Value gvaxValueForKey(const pf::Object&, const pf::String& key);
pf::Value gvaxValueForKeyPath(const pf::Object&, const pf::String& keyPath);
// YES only for a number whose boolean value is YES.
bool gvaxBoolForKey(const pf::Object&, const pf::String& key);
// The address of the named variable inside the receiver; null when its class has none.
void* gvaxIvarForKey(pf::Object&, const pf::String& name);

// The first accessibility container up from the receiver (never the receiver) that the predicate accepts.
pf::ObjectRef gvaxFindAncestor(const pf::Object&, const Predicate&);
pf::ObjectRef gvaxElementIsAncestor(const pf::Object&, const pf::ObjectRef& element);
pf::ObjectRef gvaxAncestorIsKindOf(const pf::Object&, const pf::Class&);
// Depth first, pre-order, the receiver included: an element that reports accessibility elements is searched through
// them, else a view through its subviews.
pf::ObjectRef accessibilityFindDescendant(const pf::ObjectRef& receiver, const Predicate&);
pf::ObjectRef gvaxDescendentOfType(const pf::ObjectRef& receiver, const pf::Class&);
pf::ObjectRef gvaxUnignoredDescendant(const pf::ObjectRef& receiver);

} // namespace Object_GVAccessibilitySafeCategory
