#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

namespace pf {

// Name of the exception raised when an object has no value for a key.
inline constexpr const char* UndefinedKeyException = "UndefinedKeyException";

// Objects whose properties can be read and written by name. Collections and dictionaries
// held in a Value are reached by valueForKeyPath without implementing this.
class KeyValueCoding {
public:
    virtual ~KeyValueCoding() = default;

    virtual Value valueForKey(const String& key) const = 0;
    // The default raises UndefinedKeyException: most objects are read-only by name.
    virtual void setValueForKey(const Value& value, const String& key);
};

// The value of one key of a dynamic value: a dictionary entry, a property of a key-value coding
// object, or, for an array or set, the array or set of each element's value (missing values
// become the null marker, nested collections are not flattened).
Value valueForKey(const Value& root, const String& key);

// Follows a dotted key path from root. A collection met on the way maps the rest of the path
// over its elements; collections produced that way are flattened one level, so
// "episodes.settings.uuid" over to-many relationships answers one flat collection.
// Collection operators, as a component: "@count" (number of elements), "@sum", "@avg", "@min",
// "@max" (over the rest of the path, numbers or comparable values), "@distinctUnionOfObjects",
// "@unionOfObjects". A missing value anywhere answers the none value.
Value valueForKeyPath(const Value& root, const String& keyPath);

// Whether the name (with its "@") is one of the collection operators above.
bool isCollectionOperator(const String& name);

}
